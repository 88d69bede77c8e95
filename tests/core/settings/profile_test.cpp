/*
 * Checks how a Settings store is written to and read from an XML-like profile file. It covers the
 * exact default text, round trips through a file, replacement of an existing file, refusal of
 * files that cannot be profiles, value length bounds, the loader's tag rules, the order in which
 * elements are applied, and the encodings a profile may arrive in. ProfileText gives the text
 * SaveSettingsProfile writes. ApplyProfileText applies a text to a store, and LoadSettingsProfile
 * reads a file, decodes it and applies it. The last test checks the UTF-8 and UTF-16 helpers
 * directly.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/common/errors.h"
#include "core/settings/persistence.h"
#include "core/settings/settings.h"
#include "core/settings/test_support.h"
#include "core/settings/text_encoding.h"

namespace mirovane {
namespace {

using testing::ReadBytes;
using testing::StoredTexts;
using testing::TempFolder;
using testing::WriteBytes;

// Splits on CR LF pairs and requires the text to end with one. A piece after the last pair is not
// returned and fails the check, while an empty text gives no lines and passes.
std::vector<std::string> SplitCrLf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
        lines.push_back(text.substr(start, at - start));
    EXPECT_EQ(start, text.size()) << "text after the last CR LF";
    return lines;
}

TEST(Profile, DefaultProfileLayout) {
    // The default text has five CR LF-ended lines, with every setting element on the fourth.
    const std::string text = ProfileText(Settings());
    const auto lines = SplitCrLf(text);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "<?xml version=\"1.0\" ?>");
    EXPECT_EQ(lines[1], "<!-- Mirovane 6 Settings -->");
    EXPECT_EQ(lines[2], "<DOCUMENT><mirovane6>");
    EXPECT_EQ(lines[4], "</mirovane6></DOCUMENT>");

    const std::string& body = lines[3];
    EXPECT_EQ(body.rfind("<backgroundcolor.Value>#FFCCBB</backgroundcolor.Value><CropX.Value>0</CropX.Value>", 0), 0u);
    const std::string end =
        "<watermarkdropshadow.State>cbUnChecked</watermarkdropshadow.State>"
        "<texttransparency.value>0</texttransparency.value>";
    EXPECT_EQ(body.substr(body.size() - end.size()), end);
    // Each element holds its setting's stored form: False for a window check box, cbChecked or
    // cbUnChecked for a sheet check box even under a .Value key, and the text 100 under
    // percentage's ItemIndex key.
    for (const char* element :
         {"<useexiforientation.State>False</useexiforientation.State>",
          "<useexiforientation.Checked>False</useexiforientation.Checked>",
          "<percentage.ItemIndex>100</percentage.ItemIndex>", "<jpeghuffman.State>cbChecked</jpeghuffman.State>",
          "<contactsheetfilename.Value>cbUnChecked</contactsheetfilename.Value>",
          "<bordercolor.Value></bordercolor.Value>", "<savefolder.Text></savefolder.Text>"})
        EXPECT_NE(body.find(element), std::string::npos) << element;
    // A setting with no stored key and the key that names no setting must not appear in the text.
    for (const char* absent : {"imageorientation", "fontsize.value", "overwritefile"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;

    // One element per key that names a setting, nothing between them.
    size_t elements = 0;
    // Every closing tag starts with "</", so this counts elements: 104, one for each of the 105
    // keys in the key list except the one that names no setting.
    for (size_t at = 0; (at = body.find("</", at)) != std::string::npos; ++at) ++elements;
    EXPECT_EQ(elements, 104u);
}

TEST(Profile, SaveAndLoadRoundTrip) {
    TempFolder dir;
    Settings saved;
    // These values need escaping (& < > "), hold CR LF and a trailing space, or hold non-ASCII
    // characters; each must come back unchanged.
    saved.SetSettingText("prefix", "a&b<c>d\"e");
    saved.SetSettingText("Suffix", "line1\r\nline2 ");
    saved.SetSettingText("textcaption", "Grüße € [Date]");
    saved.SetSettingChecked("sepia", true);
    saved.SetSettingChecked("retainfolderstructure", true);
    saved.SetSettingText("sepiacontrast", "12");
    saved.SetSettingText("fontsize", "72");
    saved.SetSettingText("bordercolor", "#00FF00");
    saved.SetSettingText("imageformat", "PNG");

    const auto file = dir.Path("My Profile.xml");
    // The message names only the file, not its folder.
    EXPECT_EQ(SaveSettingsProfile(saved, file), "Profile Saved to My Profile.xml");
    EXPECT_EQ(ReadBytes(file), ProfileText(saved));  // UTF-8, no byte-order mark
    // Nothing but the profile is in the folder once the save returns.
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"My Profile.xml"});

    Settings loaded;
    EXPECT_EQ(LoadSettingsProfile(loaded, file), "Profile Loaded from My Profile.xml");
    EXPECT_EQ(StoredTexts(loaded), StoredTexts(saved));
}

TEST(Profile, SavingReplacesAnExistingFile) {
    TempFolder dir;
    const auto file = dir.Path("MV6Settings.xml");
    // The old file is far longer than the new text, so any leftover tail would make the bytes
    // differ.
    WriteBytes(file, std::string(100000, 'x'));
    SaveSettingsProfile(Settings(), file);
    EXPECT_EQ(ReadBytes(file), ProfileText(Settings()));
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"MV6Settings.xml"});
}

TEST(Profile, FileErrors) {
    TempFolder dir;
    Settings s;
    s.SetSettingText("prefix", "kept");
    // Loading a missing file or a folder throws FileError before anything is applied, so prefix
    // keeps its value.
    EXPECT_THROW(LoadSettingsProfile(s, dir.Path("missing.xml")), FileError);
    EXPECT_THROW(LoadSettingsProfile(s, dir.Path()), FileError);
    EXPECT_EQ(s.SettingText("prefix"), "kept");

    // Saving into a folder that does not exist, or over a directory, throws FileError too.
    EXPECT_THROW(SaveSettingsProfile(s, dir.Path("no/such/folder.xml")), FileError);
    std::filesystem::create_directory(dir.Path("taken.xml"));
    EXPECT_THROW(SaveSettingsProfile(s, dir.Path("taken.xml")), FileError);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"taken.xml"});  // no temporary file left
}

// Anything but a regular file of settings size is refused at once: a device
// that never ends, a pipe nobody writes, a file of 50 MB.
TEST(Profile, FilesThatCannotBeProfilesAreRefusedAtOnce) {
    TempFolder dir;
    // mkfifo makes a named pipe. Opening it for reading would wait for a writer, so this case only
    // returns when the file type is checked before any read.
    ASSERT_EQ(mkfifo(dir.Path("pipe.xml").c_str(), 0600), 0);
    WriteBytes(dir.Path("huge.xml"), "<prefix.Value>x</prefix.Value>");
    // resize_file stretches the file to 50 << 20 bytes, 50 MiB, while its start is still a valid
    // element.
    std::filesystem::resize_file(dir.Path("huge.xml"), 50 << 20);
    const struct {
        std::string file;
        const char* reason;
    } files[] = {
        {"/dev/zero", "not a regular file"},
        {dir.Path("pipe.xml"), "not a regular file"},
        {dir.Path("huge.xml"), "larger than"},
    };
    for (const auto& f : files) {
        Settings s;
        s.SetSettingText("prefix", "kept");
        // Both the loader and CountProfileElements must refuse each file with a FileError that
        // gives the reason.
        for (const auto& load : {std::function<void()>([&] { LoadSettingsProfile(s, f.file); }),
                                 std::function<void()>([&] { CountProfileElements(f.file); })}) {
            try {
                load();
                ADD_FAILURE() << f.file << " read";
            } catch (const FileError& e) {
                EXPECT_NE(std::string(e.what()).find(f.reason), std::string::npos) << e.what();
            }
        }
        EXPECT_EQ(s.SettingText("prefix"), "kept") << f.file;
    }
}

// A value past the length bound ends the load naming its element, and no
// error line quotes more than the start of a value.
TEST(Profile, OverlongValuesEndTheLoadWithAShortError) {
    TempFolder dir;
    // 40000 bytes is past kMaxValueBytes; the checks at the end show that a value of exactly that
    // bound is still taken.
    const std::string longText(40000, 'x');
    const struct {
        std::string element;
        const char* named;
    } cases[] = {
        {"<prefix.Value>" + longText + "</prefix.Value>", "<prefix.Value>"},
        {"<sepiacontrast.Value>" + std::string(10000, 'x') + "</sepiacontrast.Value>", "sepiacontrast"},
    };
    for (const auto& c : cases) {
        WriteBytes(dir.Path("long.xml"), "<jpgquality.Value>90</jpgquality.Value>" + c.element);
        Settings s;
        try {
            LoadSettingsProfile(s, dir.Path("long.xml"));
            ADD_FAILURE() << c.named << " loaded";
        } catch (const ConversionError& e) {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
            EXPECT_LT(std::string(e.what()).size(), 200u) << e.what();
        }
        // prefix never ends up holding the long text; it keeps its empty default.
        EXPECT_EQ(s.SettingText("prefix"), "") << c.named;
    }
    Settings s;
    EXPECT_THROW(s.SetSettingText("prefix", longText), ConversionError);
    EXPECT_NO_THROW(s.SetSettingText("prefix", std::string(kMaxValueBytes, 'x')));
}

TEST(Profile, LoadingOnlyJpegQuality) {
    TempFolder dir;
    const auto file = dir.Path("q.xml");
    // With a single element in the profile, every other setting keeps its default, as the
    // comparison with a fresh store shows.
    WriteBytes(file, "<jpgquality.Value>90</jpgquality.Value>");
    Settings s;
    EXPECT_EQ(LoadSettingsProfile(s, file), "Profile Loaded from q.xml");
    Settings expected;
    expected.SetSettingText("jpgquality", "90");
    EXPECT_EQ(StoredTexts(s), StoredTexts(expected));
}

TEST(Profile, LoaderRules) {
    struct Case {
        const char* what;
        std::string text;
        const char* name;
        const char* before;
        const char* after;
    };
    // Each case starts a fresh store at before and applies one text. An empty element restores the
    // default (14, not 20), and text is kept as written. The key later in the key list wins,
    // whatever the file order. A closing tag before the opening one, or no closing tag, empties
    // the value. The first opening tag and the next closing tag bound the value. A tag in another
    // case matches nothing, so old stays. Check boxes tick only on their exact word, an unlisted
    // choice is kept, and a track bar is clamped to 100.
    const Case cases[] = {
        {"empty font size", "<fontsize.Value></fontsize.Value>", "fontsize", "20", "14"},
        {"font size as written", "<fontsize.Value> 9</fontsize.Value>", "fontsize", "20", " 9"},
        {"later bordercolor key decides",
         "<bordercolor.Color>#222222</bordercolor.Color><bordercolor.Value>#111111</bordercolor.Value>", "bordercolor",
         "", "#222222"},
        {"closing tag before the opening one", "</prefix.Value><prefix.Value>abc</prefix.Value>", "prefix", "old", ""},
        {"no closing tag", "<prefix.Value>abc", "prefix", "old", ""},
        {"first opening tag counts", "<prefix.Value>a</prefix.Value><prefix.Value>b</prefix.Value>", "prefix", "old",
         "a"},
        {"tags match with case", "<Prefix.Value>abc</Prefix.Value>", "prefix", "old", "old"},
        {"lines and root are not checked", "junk\r\n<other><prefix.Value>x\r\ny</prefix.Value>", "prefix", "old",
         "x\r\ny"},
        {"own closing tag ends the value", "<prefix.Value>a</prefix.Value>b</prefix.Value>", "prefix", "old", "a"},
        {"window check box", "<retainfolderstructure.Checked>true</retainfolderstructure.Checked>",
         "retainfolderstructure", "true", "false"},
        {"unlisted choice kept", "<imageformat.Value>WEBP</imageformat.Value>", "imageformat", "As Is", "WEBP"},
        {"track bar clamped", "<texttransparency.value>150</texttransparency.value>", "texttransparency", "0", "100"},
    };
    for (const Case& c : cases) {
        Settings s;
        s.SetSettingText(c.name, c.before);
        ApplyProfileText(s, c.text);
        EXPECT_EQ(s.SettingText(c.name), c.after) << c.what;
    }
}

TEST(Profile, LoadingFilenameChangeOnlyFalseTicksTheFilenameChanger) {
    Settings s;
    // The box starts ticked because the reaction happens only when dofilenamechangeonly goes from
    // ticked to unticked.
    s.SetSettingChecked("dofilenamechangeonly", true);
    ApplyProfileText(s,
                     "<filenamechangeruse.State>cbUnChecked</filenamechangeruse.State>"
                     "<dofilenamechangeonly.Checked>False</dofilenamechangeonly.Checked>");
    EXPECT_TRUE(s.SettingChecked("filenamechangeruse"));  // applied after its own element
}

TEST(Profile, LoadsInOneStep) {
    Settings s;
    std::vector<std::string> heard;
    s.SetChangeObserver([&](const std::string& name) { heard.push_back(name); });
    ApplyProfileText(s, "<jpgquality.Value>90</jpgquality.Value><prefix.Value>p</prefix.Value>");
    // The whole load gives one notification with an empty name rather than one per element.
    EXPECT_EQ(heard, std::vector<std::string>{""});
    EXPECT_EQ(s.SettingText("jpgquality"), "90");
}

TEST(Profile, BadTrackBarValueEndsTheLoad) {
    TempFolder dir;
    const auto file = dir.Path("bad.xml");
    // Key-list order: framecolor, percentage, sepiacontrast, jpgquality.
    WriteBytes(file,
               "<jpgquality.Value>90</jpgquality.Value><sepiacontrast.Value>lots</sepiacontrast.Value>"
               "<framecolor.Value>#010203</framecolor.Value><percentage.ItemIndex>50</percentage.ItemIndex>");
    Settings s;
    try {
        LoadSettingsProfile(s, file);
        ADD_FAILURE() << "loaded";
    } catch (const ConversionError& e) {
        EXPECT_NE(std::string(e.what()).find("sepiacontrast"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("'lots'"), std::string::npos) << e.what();
    }
    // Elements before sepiacontrast in the key list are applied before the failure, and those
    // after it are not. jpgquality keeps 75 although the file says 90, and sepiacontrast keeps 54.
    EXPECT_EQ(s.SettingText("framecolor"), "#010203");
    EXPECT_EQ(s.SettingText("percentage"), "50");
    EXPECT_EQ(s.SettingText("sepiacontrast"), "54");
    EXPECT_EQ(s.SettingText("jpgquality"), "75");
}

// Writes the byte-order mark for the chosen order, then each 16-bit unit as two bytes. A character
// outside the BMP is already a surrogate pair in the u16string.
std::string Utf16(const std::u16string& s, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t c : s) {
        const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
}

TEST(Profile, FileEncodings) {
    // The emoji takes four UTF-8 bytes and a surrogate pair in UTF-16, so each decoder must join
    // pairs.
    const std::u16string element = u"<prefix.Value>Grüße \U0001F600 €</prefix.Value>";
    const std::string expectedText = "Grüße \U0001F600 €";
    struct Case {
        const char* what;
        std::string bytes;
        std::string prefix;
    };
    // Bytes that are not valid UTF-8 are read as Windows-1252: 0x80 gives the euro sign, 0x93 and
    // 0x94 curly quotes, and 0x81 gives U+0081. The literal is split after \xDF because a hex
    // escape would otherwise take the following e as another digit.
    const Case cases[] = {
        {"UTF-8 with BOM", "\xEF\xBB\xBF<prefix.Value>Grüße \U0001F600 €</prefix.Value>", expectedText},
        {"UTF-8 without BOM", "<prefix.Value>Grüße \U0001F600 €</prefix.Value>", expectedText},
        {"UTF-16 LE", Utf16(element, false), expectedText},
        {"UTF-16 BE", Utf16(element, true), expectedText},
        {"Windows-1252",
         "<prefix.Value>Gr\xFC\xDF"
         "e \x80 \x93q\x94 \x81</prefix.Value>",
         "Grüße € \u201Cq\u201D \u0081"},
    };
    TempFolder dir;
    for (const Case& c : cases) {
        const auto file = dir.Path("enc.xml");
        WriteBytes(file, c.bytes);
        Settings s;
        LoadSettingsProfile(s, file);
        EXPECT_EQ(s.SettingText("prefix"), c.prefix) << c.what;
    }
}

TEST(TextEncoding, Utf8Validity) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    // The invalid cases are truncated sequences, overlong two- and three-byte forms, an encoded
    // surrogate, a code point above U+10FFFF, and Latin-1 bytes.
    const Case cases[] = {
        {"plain", true},      {"\xC3\xA9", true},      {"\xF0\x9F\x98\x80", true}, {"\xC3", false},
        {"\xC0\xAF", false},  {"\xE0\x80\xAF", false}, {"\xED\xA0\x80", false},    {"\xF4\x90\x80\x80", false},
        {"\xE9t\xE9", false}, {"\xE2\x82", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes;
    // Lone surrogates and an odd last byte in UTF-16 do not break decoding.
    EXPECT_EQ(Utf16ToUtf8(std::string("\x00\xD8"
                                      "A\x00"
                                      "B",
                                      5),
                          false),
              "\xEF\xBF\xBD"
              "A");
}

}  // namespace
}  // namespace mirovane
