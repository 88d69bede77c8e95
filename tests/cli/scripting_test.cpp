// mirovane-batch as scripts use it: settings checked before any work, the
// short options, targets that are never replaced silently, shards, the order
// of numbering, and the formats and metadata photographers have.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <exiv2/exiv2.hpp>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "core/codecs/image_io.h"
#include "core/settings/persistence.h"
#include "core/settings/settings.h"
#include "support/edited_photo.h"
#include "support/hostile_files.h"
#include "support/icc_profiles.h"
#include "support/shell.h"
#include "support/small_file_system.h"

namespace mirovane {
namespace {

namespace fs = std::filesystem;
using testing::AsNobody;
using testing::Cli;
using testing::Has;
using testing::ReadBytes;
using testing::Result;
using testing::Shell;
using testing::Strings;
using testing::WriteBytes;
using testing::WriteImage;

// Width and height of an image file.
std::pair<int, int> SizeOf(const std::string& path) {
    WorkImage image;
    LoadImage(path, image);
    return {image.Width(), image.Height()};
}

// The names of the files below `folder`, relative to it.
std::set<std::string> FilesBelow(const std::string& folder) {
    std::set<std::string> names;
    // This walks all subfolders and keeps only regular files, as paths like "sub/b.png", so two
    // output trees compare by layout and not by where they sit.
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) names.insert(fs::relative(entry.path(), folder).string());
    return names;
}

// A JPEG whose EXIF says when it was taken.
void WriteTakenAt(const std::string& path, int width, const std::string& taken) {
    // The image is 10 high, and its EXIF capture time is given as text such as "2023:05:01
    // 18:30:00", which --sort date orders by.
    WorkImage image = testing::GradientImage(width, 10);
    image.params.exif.present = true;
    image.params.exif.dateTimeOriginal = taken;
    fs::create_directories(fs::path(path).parent_path());
    SaveImage(path, image, FileFormat::JPEG);
}

// One command line with the placeholders below, the exit status it must end with, and a piece of
// text that standard error must contain.
struct Case {
    Strings args;
    int status;
    std::string says;  // on standard error
};

// IN, OUT, WM_BAD and the like stand for paths of the fixture.
class Scripting : public Cli {
protected:
    // This prepares three inputs the cases name. broken.png is a PNG signature followed by junk;
    // empty.xml is well-formed XML with no settings; wm.xml is a profile whose watermark image
    // gone.png is never written.
    void SetUp() override {
        Cli::SetUp();
        WriteBytes(tmp.Path("broken.png"), "\x89PNG not really");
        WriteBytes(tmp.Path("empty.xml"), "<?xml version=\"1.0\"?>\r\n<nothing/>\r\n");
        Settings profile;
        profile.SetSettingText("watermarkimage", tmp.Path("gone.png"));
        profile.SetSettingText("watermarkalignment", "Top Left");
        SaveSettingsProfile(profile, tmp.Path("wm.xml"));
    }
    // Only whole words are replaced, and TMP/ only at a word's start, so
    // "watermarkimage=TMP/none.png" reaches the tool as written.
    Strings Expand(Strings args) const {
        for (std::string& a : args) {
            if (a == "IN") a = In();
            if (a == "OUT") a = Out();
            if (a.rfind("TMP/", 0) == 0) a = tmp.Path(a.substr(4));
        }
        return args;
    }
    // There is one run per case, and the argument list is printed with any failure so the failing
    // case can be told apart.
    void Check(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            const Strings args = Expand(c.args);
            const Result r = tool.Run(args);
            EXPECT_EQ(r.status, c.status) << ::testing::PrintToString(args) << "\n" << r.err;
            EXPECT_TRUE(Has(r.err, c.says)) << ::testing::PrintToString(args) << "\n" << r.err;
        }
    }
};

TEST_F(Scripting, SettingsAreCheckedBeforeAnyWork) {
    // Every case must exit with status 2, and the check after the list shows that none of them
    // created the output folder.
    Check({
        {{"-o", "OUT", "-s", "jpgquality=high", "IN"},
         2,
         "bad value 'high' for setting jpgquality: it takes an integer from 0 to 100"},
        {{"-o", "OUT", "-s", "JPGQuality=101", "IN"}, 2, "bad value '101' for setting jpgquality"},
        {{"-o", "OUT", "-s", "contactsheetcolumns=65536", "IN"},
         2,
         "bad value '65536' for setting contactsheetcolumns: it takes an integer from 0 to 40"},
        {{"-o", "OUT", "-s", "jpgqality=50", "IN"}, 2, "unknown setting 'jpgqality' (did you mean jpgquality?)"},
        {{"-o", "OUT", "-s", "quality=50", "IN"}, 2, "did you mean jpgquality?"},
        {{"-o", "OUT", "-s", "imageformat=webp", "IN"}, 2, "\"WebP\""},
        {{"-o", "OUT", "-p", "TMP/empty.xml", "IN"}, 2, "holds no settings"},
        {{"-o", "OUT", "-s", "watermarkimage=TMP/none.png", "IN"}, 2, "watermark image cannot be used"},
        {{"-o", "OUT", "-s", "WatermarkImage=TMP/broken.png", "IN"}, 2, "broken.png"},
        {{"-o", "OUT", "--fit", "800", "IN"}, 2, "--fit needs WIDTHxHEIGHT"},
        {{"-o", "OUT", "--scale", "0", "IN"}, 2, "--scale"},
        {{"-o", "OUT", "--quality", "120", "IN"}, 2, "jpgquality"},
        {{"-o", "OUT", "--format", "heic", "IN"}, 2, "--format takes"},
        {{"-o", "OUT", "--number", "one", "IN"}, 2, "--number"},
        {{"-o", "OUT", "--sort", "size", "IN"}, 2, "--sort"},
        {{"-o", "OUT", "--shard", "3/3", "IN"}, 2, "--shard takes K/N"},
        {{"-o", "OUT", "--jobs", "0", "IN"}, 2, "--jobs takes a number"},
        {{"-o", "OUT", "-jmany", "IN"}, 2, "--jobs takes a number"},
        {{"-o", "OUT", "--overwrite", "--no-clobber", "IN"}, 2, "exclude each other"},
    });
    EXPECT_FALSE(fs::exists(Out()));

    // Names in any letter case; a profile's unusable watermark only warns.
    const Result r = tool.Run({"-o", Out(), "-s", "JPGQUALITY=90", "-p", tmp.Path("wm.xml"), In()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.err, "warning: the watermark image cannot be used")) << r.err;
    EXPECT_TRUE(fs::exists(Out() + "/a.png"));
}

TEST_F(Scripting, ShortOptionsAreTheSettingsTheyStandFor) {
    // With --dry-run and --verbose, the first line spells out in -s form the settings the short
    // options stand for, and nothing is written.
    Result r = tool.Run({"--dry-run", "--verbose", "-o", Out(), "--fit", "1600x1200", "--quality", "80", "--format",
                         "webp", "--keep-tree", "--prefix", "trip_", "--number", "1:4", "-s", "Suffix=_x", In()});
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_FALSE(r.Lines().empty());
    EXPECT_EQ(r.Lines()[0],
              "settings: -s 'ResizingMethod=Downsize By Pixels' -s resizewidth=1600 -s resizeheight=1200 -s "
              "keepratioaspect=true -s jpgquality=80 -s imageformat=WebP -s retainfolderstructure=true -s "
              "filenamechangeruse=true -s addprefixandsuffixonly=false -s prefix=trip_ -s startnumber=1 -s "
              "NumberOfDigits=4 -s Suffix=_x");
    // b.png is the second file, so with --keep-tree it becomes sub/trip_0002_x.webp, with the -s
    // suffix following the number.
    EXPECT_TRUE(Has(r.out, "/in/sub/b.png -> " + Out() + "/sub/trip_0002_x.webp\n")) << r.out;

    struct Shortcut {
        Strings args;
        std::string file;
        int width, height;
    };
    // The fixture's a.png is 16 × 12. Fitting it in 8 × 8 keeps the ratio and gives 8 × 6, as does
    // 50%. The other two runs only rename and convert, and --number 7:2 with no prefix gives 07.
    const std::vector<Shortcut> runs = {
        {{"--fit", "8x8"}, "a.png", 8, 6},
        {{"--scale", "50%"}, "a.png", 8, 6},
        {{"--format", "bmp", "--prefix", "p_", "--suffix", "_s"}, "p_a_s.bmp", 16, 12},
        {{"--number", "7:2", "--format", "jpg"}, "07.jpg", 16, 12},
    };
    for (const Shortcut& s : runs) {
        fs::remove_all(Out());
        Strings args = {"-o", Out(), tmp.Path("in/a.png")};
        args.insert(args.begin(), s.args.begin(), s.args.end());
        r = tool.Run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        ASSERT_TRUE(fs::exists(Out() + "/" + s.file)) << ::testing::PrintToString(FilesBelow(Out()));
        EXPECT_EQ(SizeOf(Out() + "/" + s.file), std::make_pair(s.width, s.height));
    }
}

TEST_F(Scripting, SortNumbersInTheOrderTakenOrByName) {
    // Taken c, a, b; given c, a, b; the width tells them apart.
    WriteTakenAt(tmp.Path("trip/a.jpg"), 20, "2023:05:02 10:00:00");
    WriteTakenAt(tmp.Path("trip/b.jpg"), 30, "2023:05:03 08:00:00");
    WriteTakenAt(tmp.Path("trip/c.jpg"), 10, "2023:05:01 18:30:00");
    struct Order {
        const char* sort;
        std::vector<int> widths;
    };
    // By date the files go c, a, b, so trip_0001 to trip_0003 are 10, 20 and 30 wide. By name, a,
    // b, c gives 20, 30, 10. None keeps the given order c, a, b, which here happens to match the
    // date order.
    for (const Order& o : {Order{"date", {10, 20, 30}}, Order{"name", {20, 30, 10}}, Order{"none", {10, 20, 30}}}) {
        fs::remove_all(Out());
        const Result r = tool.Run({"-o", Out(), "--sort", o.sort, "--prefix", "trip_", "--number", "1:4",
                                   tmp.Path("trip/c.jpg"), tmp.Path("trip/a.jpg"), tmp.Path("trip/b.jpg")});
        EXPECT_EQ(r.status, 0) << r.err;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(SizeOf(Out() + "/trip_000" + std::to_string(i + 1) + ".jpg").first, o.widths[i])
                << o.sort << " " << i;
    }
}

TEST_F(Scripting, ClashesAreSkippedUnlessOverwriteIsGiven) {
    // Both x.png files go to OUT/x.png when the tree is flattened.
    WriteImage(tmp.Path("in/x.png"), 10, 10);
    WriteImage(tmp.Path("in/sub/x.png"), 20, 20);
    const std::string inX = tmp.Path("in/x.png"), subX = tmp.Path("in/sub/x.png");
    const std::string sourceBytes = ReadBytes(inX);

    // There are four inputs: the fixture's a.png and sub/b.png and the two x.png files. The dry
    // run already shows the clash, fails with status 1 and creates no output folder.
    Result r = tool.Run({"--dry-run", "-o", Out(), In()});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.out, subX + " -> " + Out() + "/x.png (skipped: " + inX + " is written to the same file"))
        << r.out;
    EXPECT_TRUE(Has(r.err, subX + ": skipped: ")) << r.err;
    EXPECT_FALSE(fs::exists(Out()));

    // The first x.png, in/x.png (10 wide), takes OUT/x.png; the second is skipped and counted as a
    // clash, not as failed.
    r = tool.Run({"-o", Out(), In()});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.err, subX + ": skipped: " + inX + " is written to the same file " + Out() + "/x.png")) << r.err;
    EXPECT_EQ(SizeOf(Out() + "/x.png").first, 10);
    EXPECT_EQ(r.Lines().back(), "3 written, 0 failed, 0 skipped (missing source), 1 skipped (clash)");

    // With --overwrite the later sub/x.png, 20 wide, replaces it.
    r = tool.Run({"--overwrite", "-o", Out(), In()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(SizeOf(Out() + "/x.png").first, 20);

    // A target that is its own source: PNG written back over itself.
    const Strings self = {"-o", "[Source Folder]/", "--keep-tree", "--quality", "0", inX};
    r = tool.Run(self);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.err, inX + ": skipped: the target is the source file itself")) << r.err;
    EXPECT_EQ(ReadBytes(inX), sourceBytes);
    // With --overwrite, both a full run and a rename only succeed and leave a picture 10 wide in
    // place.
    for (const bool renameOnly : {false, true}) {
        Strings args = self;
        args.insert(args.begin(), "--overwrite");
        if (renameOnly) args.insert(args.begin(), "--rename-only");
        r = tool.Run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(SizeOf(inX).first, 10);
    }
}

TEST_F(Scripting, NoClobberLeavesExistingTargetsInBothRuns) {
    // Both kinds of run are tried, each on a fresh output folder holding an a.png that is not a
    // picture.
    for (const bool renameOnly : {false, true}) {
        fs::remove_all(Out());
        fs::create_directories(Out());
        WriteBytes(Out() + "/a.png", "mine");
        Strings args = {"--no-clobber", "-o", Out(), In()};
        if (renameOnly) args.insert(args.begin(), "--rename-only");
        Result r = tool.Run(args);
        EXPECT_EQ(r.status, 1) << renameOnly;
        EXPECT_TRUE(Has(r.err, tmp.Path("in/a.png") + ": skipped: " + Out() + "/a.png already exists (--no-clobber)"))
            << r.err;
        EXPECT_EQ(ReadBytes(Out() + "/a.png"), "mine");
        // Only a.png is skipped: b.png, flattened into OUT, is still written, and the summary says
        // copied or written by kind of run.
        EXPECT_TRUE(fs::exists(Out() + "/b.png"));
        EXPECT_EQ(r.Lines().back(), std::string(renameOnly ? "1 copied" : "1 written") +
                                        ", 0 failed, 0 skipped (missing source), 1 skipped (target exists)");

        // Without it the existing file is replaced, as the help says.
        args.erase(std::find(args.begin(), args.end(), "--no-clobber"));
        r = tool.Run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(ReadBytes(Out() + "/a.png"), "mine");
    }
}

TEST_F(Scripting, RenameOnlySummarySaysCopiedOrMoved) {
    struct Mode {
        Strings extra;
        std::string summary;
        bool sourceStays;
    };
    // Without overwritefile the renamed file is a copy beside the source; with overwritefile=true
    // it is a move and the source is gone.
    for (const Mode& m : {Mode{{}, "1 copied", true}, Mode{{"-s", "overwritefile=true"}, "1 moved", false}}) {
        WriteImage(tmp.Path("ren/photo.png"), 8, 8);
        Strings args = {"--rename-only", "-o", "[Source Folder]/", "--prefix", "new_", tmp.Path("ren/photo.png")};
        // The extra words go just before the photo's path, which is the last argument.
        args.insert(args.end() - 1, m.extra.begin(), m.extra.end());
        const Result r = tool.Run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(Has(r.out, "Rename " + tmp.Path("ren/photo.png") + " to new_photo.png")) << r.out;
        EXPECT_EQ(r.Lines().back(), m.summary + ", 0 failed, 0 skipped (missing source)");
        EXPECT_EQ(fs::exists(tmp.Path("ren/photo.png")), m.sourceStays);
        EXPECT_TRUE(fs::exists(tmp.Path("ren/new_photo.png")));
        // The folder is cleared so the second mode starts from a fresh photo.
        fs::remove_all(tmp.Path("ren"));
    }
}

// The seven added pictures and the fixture's two make nine. The three shards' files, numbers
// included, must equal one full run's byte for byte, so each shard numbers its rows by their place
// in the whole list.
TEST_F(Scripting, ShardsTogetherWriteExactlyTheFilesOfOneRun) {
    for (int i = 0; i < 7; ++i) WriteImage(tmp.Path("in/many/" + std::to_string(i) + ".png"), 6 + i, 5);
    const Strings naming = {"--keep-tree", "--prefix", "s_", "--number", "1:3", "--format", "gif", In()};
    Strings whole = {"-o", Out() + "/whole"};
    whole.insert(whole.end(), naming.begin(), naming.end());
    ASSERT_EQ(tool.Run(whole).status, 0);
    for (int k = 0; k < 3; ++k) {
        Strings shard = {"--shard", std::to_string(k) + "/3", "-o", Out() + "/shards"};
        shard.insert(shard.end(), naming.begin(), naming.end());
        const Result r = tool.Run(shard);
        EXPECT_EQ(r.status, 0) << r.err;
    }
    const std::set<std::string> names = FilesBelow(Out() + "/whole");
    EXPECT_EQ(names.size(), 9u);
    EXPECT_EQ(FilesBelow(Out() + "/shards"), names);
    for (const std::string& name : names)
        EXPECT_EQ(ReadBytes(Out() + "/shards/" + name), ReadBytes(Out() + "/whole/" + name)) << name;
}

TEST_F(Scripting, AnyNumberOfJobsWritesAndPrintsTheSame) {
    // There are seven pictures of widths 20 to 74, plus a broken 3b.png that fails its row and
    // makes both runs end with status 1.
    for (int i = 0; i < 7; ++i) WriteImage(tmp.Path("in/jobs/" + std::to_string(i) + ".png"), 20 + 9 * i, 15);
    WriteBytes(tmp.Path("in/jobs/3b.png"), "broken");
    const Strings naming = {"--keep-tree", "--prefix", "j_", "--number", "1:3", "--format", "jpg", In()};
    Result first;
    for (const char* jobs : {"1", "4"}) {
        Strings args = {"--jobs", jobs, "-o", Out() + "/" + jobs};
        args.insert(args.end(), naming.begin(), naming.end());
        Result r = tool.Run(args);
        EXPECT_EQ(r.status, 1) << r.err;  // the broken file
        // The first run, with one job, is kept to compare the second against.
        if (first.out.empty()) {
            first = r;
            continue;
        }
        // This erases every occurrence of the output folder, so the two standard outputs, which
        // differ only in that folder, can be compared; standard error must match as it is.
        const auto relative = [](std::string text, const std::string& folder) {
            for (size_t at; (at = text.find(folder)) != std::string::npos;) text.erase(at, folder.size());
            return text;
        };
        EXPECT_EQ(relative(r.out, Out() + "/4"), relative(first.out, Out() + "/1"));
        EXPECT_EQ(r.err, first.err);
    }
    const std::set<std::string> names = FilesBelow(Out() + "/1");
    // At least seven files are written, since the broken file writes nothing, and both trees hold
    // the same names and bytes.
    EXPECT_GE(names.size(), 7u);
    EXPECT_EQ(FilesBelow(Out() + "/4"), names);
    for (const std::string& name : names)
        EXPECT_EQ(ReadBytes(Out() + "/4/" + name), ReadBytes(Out() + "/1/" + name)) << name;
}

TEST_F(Scripting, PhotoFormatsAreReadAndWebPIsWritten) {
    const std::string photos = tmp.Path("photos");
    // Three 40 × 30 pictures are saved in formats photographers have, next to two files no reader
    // takes.
    for (const char* name : {"h.heic", "v.avif", "w.webp"}) {
        WorkImage image = testing::GradientImage(40, 30);
        fs::create_directories(photos);
        SaveImage(photos + "/" + name, image, FileFormat::Unknown);
    }
    WriteBytes(photos + "/notes.txt", "not a picture");
    WriteBytes(photos + "/raw.cr2", "raw data");

    const Result r = tool.Run({"-o", Out(), "--format", "webp", "--quality", "85", photos});
    EXPECT_EQ(r.status, 0) << r.err;
    // The two unreadable files are listed together in one warning and do not fail the run, which
    // ends with status 0.
    EXPECT_TRUE(Has(r.err, "2 files in the searched folders that no reader takes: " + photos + "/notes.txt, " + photos +
                               "/raw.cr2"))
        << r.err;
    for (const char* name : {"h.webp", "v.webp", "w.webp"}) {
        // The reference decoder takes what was written.
        const auto [status, decoded] = Shell("dwebp '" + Out() + "/" + name + "' -pgm -o '" + tmp.Path("d.pgm") + "'");
        EXPECT_EQ(status, 0) << decoded;
        EXPECT_TRUE(Has(decoded, "Dimensions: 40 x 30")) << decoded;
    }
}

// An XMP packet whose subject bag holds "lighthouse", the word looked for in the output.
const char* const kXmp =
    "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
    "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:subject><rdf:Bag><rdf:li>lighthouse</rdf:li></rdf:Bag>"
    "</dc:subject></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";

// The colour profile is no metadata: it describes the pixels and stays with
// them whether or not the EXIF block does.
TEST_F(Scripting, XmpTravelsWithTheExifBlockTheProfileWithThePixels) {
    WorkImage image = testing::GradientImage(40, 30);
    image.params.exif.present = true;
    image.params.exif.dateTimeOriginal = "2022:01:02 03:04:05";
    image.params.xmp = kXmp;
    image.params.iccProfile = testing::SrgbProfile();
    fs::create_directories(tmp.Path("x"));
    SaveImage(tmp.Path("x/keep.jpg"), image, FileFormat::JPEG);
    // The picture is fitted into 20 × 20, so 40 × 30 becomes 20 × 15. With exifheader=true the XMP
    // must come through, with false it must not, and the colour profile must be identical either
    // way.
    for (const bool keepExif : {true, false}) {
        fs::remove_all(Out());
        const Result r = tool.Run({"-o", Out(), "--fit", "20x20", "-s",
                                   std::string("exifheader=") + (keepExif ? "true" : "false"), tmp.Path("x/keep.jpg")});
        EXPECT_EQ(r.status, 0) << r.err;
        const IOParams back = LoadParameters(Out() + "/keep.jpg");
        EXPECT_EQ(Has(back.xmp, "<rdf:li>lighthouse</rdf:li>"), keepExif) << back.xmp;
        WorkImage written;
        LoadImage(Out() + "/keep.jpg", written);
        EXPECT_EQ(written.params.iccProfile, image.params.iccProfile);
        if (!keepExif) continue;
        Exiv2::ExifData exif;
        // The EXIF block is parsed with Exiv2 from its raw bytes; its pixel dimensions must give
        // the written 20 × 15, not the source's 40 × 30.
        Exiv2::ExifParser::decode(exif, back.exif.blob.data(), static_cast<uint32_t>(back.exif.blob.size()));
        EXPECT_EQ(exif["Exif.Photo.PixelXDimension"].toLong(), 20);
        EXPECT_EQ(exif["Exif.Photo.PixelYDimension"].toLong(), 15);
    }
}

// The line the tool printed on standard error about `path`, empty when none.
std::string LineAbout(const std::string& err, const std::string& path) {
    // This takes the first occurrence of "path: " up to the next newline, or to the end when no
    // newline follows.
    const size_t at = err.find(path + ": ");
    return at == std::string::npos ? "" : err.substr(at, err.find('\n', at) - at);
}

std::string Lowered(std::string text) {
    // tolower is given an unsigned char value, because a negative char is outside what it accepts;
    // reasons are then compared regardless of letter case.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Every bad input must get a line on standard error naming it with its reason. Failed files also
// get report rows, while unreadable folders give lines but no rows.
TEST_F(Scripting, FailedRowsAreNamedWithTheirReasonAndReported) {
    const std::string mixed = tmp.Path("mixed");
    WriteImage(mixed + "/good.png", 16, 12);
    const std::string png = ReadBytes(mixed + "/good.png");
    // A PNG whose header claims 60000 × 60000; the reason line must name that size.
    const testing::Bytes huge = testing::PngClaiming(60000, 60000, 64);
    struct Bad {
        std::string path;
        std::string bytes;   // a file's; none: a folder named on the command line
        std::string reason;  // part of the line, letter case aside
    };
    std::vector<Bad> bad = {
        {mixed + "/bad.jpg", "this is not a picture at all", "(error loading image)"},
        {mixed + "/cut.png", png.substr(0, png.size() / 2), "(error loading image)"},
        {mixed + "/huge.png", std::string(huge.begin(), huge.end()), "60000 x 60000"},
    };
    // Root reads every file whatever its mode: the unreadable file and
    // folders (one named, one searched) need the tool run as someone else,
    // in folders open to all.
    const Strings nobody = AsNobody();
    if (nobody.empty()) {
        std::cout << "[   INFO   ] unreadable files not tried: not root, or no setpriv\n";
    } else {
        // The locked file gets mode none after it is written, and both folders keep only owner
        // access, so the tool, run as another user, can read neither.
        bad.push_back({mixed + "/locked.png", png, "permission denied"});
        bad.push_back({tmp.Path("sealed"), "", "cannot read the folder: permission denied"});
        bad.push_back({mixed + "/sealed", "", "cannot read the folder: permission denied"});
        tool.Through(nobody);
        fs::permissions(tmp.Path(), fs::perms::all);
    }
    // mixed is searched. The folder outside it, tmp/sealed, is added as a path of its own, while
    // mixed/sealed is found by the search.
    Strings paths = {mixed};
    int failedRows = 0;
    for (const Bad& b : bad) {
        if (!b.bytes.empty()) {
            WriteBytes(b.path, b.bytes);
            // Only files count as failed rows: three, or four with the locked file.
            ++failedRows;
        } else {
            WriteImage(b.path + "/inside.png", 16, 12);
            fs::permissions(b.path, fs::perms::owner_all);
            if (b.path.rfind(mixed, 0) != 0) paths.push_back(b.path);
        }
    }
    if (!nobody.empty()) fs::permissions(mixed + "/locked.png", fs::perms::none);

    for (const bool quiet : {false, true}) {
        fs::remove_all(Out());
        Strings args = {"-o", Out(), "--report", tmp.Path("report.jsonl")};
        args.insert(args.end(), paths.begin(), paths.end());
        // --quiet drops the "Loading" lines but not the reasons on standard error.
        if (quiet) args.insert(args.begin(), "--quiet");
        const Result r = tool.Run(args);
        EXPECT_EQ(r.status, 1);
        for (const Bad& b : bad)
            EXPECT_TRUE(Has(Lowered(LineAbout(r.err, b.path)), b.reason)) << b.path << "\n" << r.err;
        EXPECT_EQ(Has(r.out, "Loading good.png"), !quiet);
        EXPECT_EQ(r.Lines().back(), "1 written, " + std::to_string(failedRows) + " failed, 0 skipped (missing source)");

        // One object per row, in row order.
        const std::string report = ReadBytes(tmp.Path("report.jsonl"));
        Strings lines;
        for (size_t start = 0, nl; (nl = report.find('\n', start)) != std::string::npos; start = nl + 1)
            lines.push_back(report.substr(start, nl - start));
        // Row order here is bad.jpg, cut.png, good.png, huge.png, then locked.png when tried, so
        // good.png is row 2 and huge.png row 3.
        ASSERT_EQ(lines.size(), 1u + failedRows) << report;
        EXPECT_TRUE(Has(lines[0], "{\"source\":\"" + mixed + "/bad.jpg\",\"target\":\"" + Out() +
                                      "/bad.jpg\",\"status\":\"failed\",\"reason\":\""))
            << lines[0];
        EXPECT_TRUE(Has(lines[0], "\"stage\":\"Error Loading Image\"")) << lines[0];
        EXPECT_TRUE(Has(lines[2],
                        "/good.png\",\"status\":\"written\",\"reason\":\"\",\"stage\":\"\",\"warning\":\"\","
                        "\"width\":16,\"height\":12,\"bytes\":" +
                            std::to_string(fs::file_size(Out() + "/good.png"))))
            << lines[2];
        EXPECT_TRUE(Has(lines[3], "/huge.png\",\"status\":\"failed\"")) << lines[3];
    }

    // "-": the report on standard output, the status lines moved to standard error.
    const Result r = tool.Run({"-o", Out(), "--report", "-", "--no-subfolders", In()});
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.Lines().size(), 1u) << r.out;
    EXPECT_TRUE(Has(r.out, "\"status\":\"written\"")) << r.out;
    EXPECT_TRUE(Has(r.err, "Completed Processing 1 image")) << r.err;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    // Each search restarts one past the last match, so overlapping matches count: "aa" is found
    // twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A file written without part of its metadata counts as written, and is
// named once on standard error and in the report, whichever stream the
// status lines take.
TEST_F(Scripting, AFileWrittenWithoutPartOfItsMetadataIsNamedOnce) {
    // kDuplicatePropertyXmp makes the tool write the photo without its XMP packet. Even with the
    // report on standard output, the warning must appear once on standard error and not on both
    // streams.
    ASSERT_NO_FATAL_FAILURE(testing::WriteEditedPhoto(tmp.Path("edited/e.jpg"), testing::kDuplicatePropertyXmp));
    const std::string warning = Out() + "/e.jpg: warning: written without its XMP packet (exiv2 setXmpPacket: ";
    for (const std::string& report : {tmp.Path("report.jsonl"), std::string("-")}) {
        SCOPED_TRACE(report);
        const Result r = tool.Run({"-o", Out(), "--report", report, tmp.Path("edited/e.jpg")});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Count(r.err, warning), 1u) << r.err;
        EXPECT_TRUE(Has(r.err + r.out, "1 written, 0 failed")) << r.out;
        // With "-" the report is the run's standard output; otherwise it is the named file.
        const std::string json = report == "-" ? r.out : ReadBytes(report);
        EXPECT_EQ(Count(json, "\"status\":\"written\""), 1u) << json;
        EXPECT_EQ(Count(json, "\"warning\":\"" + warning), 1u) << json;
    }
}

// A save folder no file can be written into is named once, before the first
// picture, not once per picture.
TEST_F(Scripting, AnUnwritableSaveFolderIsNamedOnceBeforeAnyPicture) {
    WriteBytes(tmp.Path("blocker"), "a file where a folder should be");
    // blocker is a file, so the folder below it cannot exist or be made. The whole of standard
    // error is one line, and no picture is loaded.
    const Result r = tool.Run({"-o", tmp.Path("blocker") + "/out/", In()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "mirovane-batch: " + tmp.Path("blocker") + "/out/: cannot write into this folder: Not a directory\n");
    EXPECT_FALSE(Has(r.out, "Loading")) << r.out;
}

// The user's own photo replaced in its folder on a full disk: the space runs
// out only once the metadata goes in. The photo stays as it was, the row
// fails, and the reason is the system's, said once.
TEST_F(Scripting, AFullDiskLeavesTheReplacedPhotoWhole) {
    const std::string folder = tmp.Path("disk");
    fs::create_directories(folder);
    // A 512k file system is mounted on the folder; the test is skipped where it cannot be mounted.
    const testing::SmallFileSystem disk(folder, "512k");
    if (!disk.Mounted()) GTEST_SKIP() << disk.SkipReason();
    const std::string packet = testing::LargeXmp(60000);
    const std::string photo = folder + "/e.jpg";
    ASSERT_NO_FATAL_FAILURE(testing::WriteEditedPhoto(photo, packet));
    const std::string before = ReadBytes(photo);
    // Only 40 KiB stays free once the photo with its 60000-byte packet is in place.
    disk.FillLeaving(40 * 1024);

    const Result r = tool.Run({"-o", "[Source Folder]/", "--overwrite", photo});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(r.err, photo + ": cannot write the file: No space left on device (Error Saving e.jpg)\n");
    EXPECT_TRUE(Has(r.out, "0 written, 1 failed")) << r.out;
    // The photo keeps its bytes, and the folder holds only it and the filler, so no partial or
    // temporary file is left.
    EXPECT_EQ(ReadBytes(photo), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 2);  // the photo and the filler
}

TEST(Shell, ManualRendersAndCompletionLoads) {
    const std::string source = MIROVANE_CLI_SOURCE_DIR;
    const auto [status, manual] = Shell("MANWIDTH=80 man --warnings -l '" + source + "/mirovane-batch.1'");
    EXPECT_EQ(status, 0) << manual;
    // troff's complaints ("troff: <standard input>:3: warning: ..."); the
    // manual itself shows the tool's own warning lines.
    EXPECT_FALSE(Has(manual, "<standard input>")) << manual;
    EXPECT_TRUE(Has(manual, "--shard K/N")) << manual;

    // Options and setting names (from the tool itself) complete.
    const std::string completion =
        Shell("bash -c 'source \"" + source +
              "/shell/mirovane-batch.bash\" && complete -p mirovane-batch && "
              "COMP_WORDS=(\"" MIROVANE_BATCH_PATH
              "\" -s jpgq); COMP_CWORD=2; _mirovane_batch; echo \"[${COMPREPLY[*]}]\"; "
              "COMP_WORDS=(x --no-cl); COMP_CWORD=1; _mirovane_batch; echo \"[${COMPREPLY[*]}]\"'")
            .output;
    // complete -p shows how the function is registered, and each COMPREPLY is printed in brackets,
    // so an empty reply would show as [].
    EXPECT_EQ(completion, "complete -o filenames -F _mirovane_batch mirovane-batch\n[jpgquality=]\n[--no-clobber]\n");
}

}  // namespace
}  // namespace mirovane
