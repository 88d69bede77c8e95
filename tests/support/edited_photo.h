#pragma once
// Photos with metadata written by another program (exiftool, from
// libimage-exiftool-perl), as editors and cameras leave them.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/codecs/image_io.h"
#include "support/shell.h"
#include "support/temp_folder.h"

namespace mirovane::testing {

// As some editors write it: a property given twice in one description,
// which the XMP toolkit refuses to parse.
inline const char* const kDuplicatePropertyXmp = R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
<rdf:Description rdf:about="" xmlns:photoshop="http://ns.adobe.com/photoshop/1.0/"
 photoshop:LegacyIPTCDigest="0123456789ABCDEF0123456789ABCDEF">
<photoshop:LegacyIPTCDigest>0123456789ABCDEF0123456789ABCDEF</photoshop:LegacyIPTCDigest>
</rdf:Description></rdf:RDF></x:xmpmeta>
<?xpacket end="w"?>)";

// As GIMP 2.8 writes a phone photo's EXIF into XMP: the main image's and
// the thumbnail's resolution tags both become exif:XResolution.
inline const char* const kGimp28Xmp = R"(<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>
<x:xmpmeta xmlns:x='adobe:ns:meta/'>
<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>
 <rdf:Description xmlns:exif='http://ns.adobe.com/exif/1.0/'>
  <exif:Make>Phone</exif:Make>
  <exif:XResolution>72</exif:XResolution>
  <exif:DateTimeOriginal>2019:11:09 10:59:36</exif:DateTimeOriginal>
  <exif:XResolution>72</exif:XResolution>
 </rdf:Description>
 <rdf:Description xmlns:photoshop='http://ns.adobe.com/photoshop/1.0/'>
  <photoshop:LegacyIPTCDigest>0123456789ABCDEF0123456789ABCDEF</photoshop:LegacyIPTCDigest>
 </rdf:Description>
</rdf:RDF>
</x:xmpmeta>
<?xpacket end='w'?>)";

inline const char* const kSoundXmp = R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
<rdf:Description rdf:about="" xmlns:photoshop="http://ns.adobe.com/photoshop/1.0/"
 photoshop:LegacyIPTCDigest="0123456789ABCDEF0123456789ABCDEF"/>
</rdf:RDF></x:xmpmeta>
<?xpacket end="w"?>)";

// kSoundXmp with about `bytes` more of text in it, for a photo whose
// metadata outweighs its pixels.
inline std::string LargeXmp(size_t bytes) {
    std::string packet = kSoundXmp;
    packet.insert(packet.find("photoshop:LegacyIPTCDigest="),
                  "photoshop:Instructions=\"" + std::string(bytes, 'x') + "\" ");
    return packet;
}

// A 48 x 32 JPEG at `path` with EXIF (Make "Editor", DateTimeOriginal
// 2019:05:06 07:08:09), the IPTC keyword "harbour" and the XMP packet
// exactly as given, all written by exiftool.
inline void WriteEditedPhoto(const std::string& path, const std::string& packet) {
    WorkImage image;
    image.raster() = Raster(48, 32, PixelFormat::ie24RGB);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x)
            image.raster().SetPixelRGB(x, y, {static_cast<uint8_t>(x * 5), static_cast<uint8_t>(y * 7), 90});
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    SaveImage(path, image, FileFormat::JPEG);
    const std::string packetFile = path + ".xmp";
    WriteBytes(packetFile, packet);
    const ShellResult r = Shell(
        "exiftool -q -overwrite_original -Make=Editor '-DateTimeOriginal=2019:05:06 07:08:09' "
        "-IPTC:Keywords=harbour '-xmp<=" +
        packetFile + "' '" + path + "'");
    std::filesystem::remove(packetFile);
    ASSERT_EQ(r.status, 0) << "exiftool (libimage-exiftool-perl) is needed: " << r.output;
}

}  // namespace mirovane::testing
