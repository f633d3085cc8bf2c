/*
 * Feeds XML and binary property lists to PropertyList and checks the values or the error text that
 * come back. One set of settings exists in both formats, the binary one built by libplist, and a
 * single checker reads both results. Nested lists on either side of the limit of 64 levels come
 * from the helpers in namespace deep.
 */
#include "PropertyList.h"

#include "DeepPropertyLists.h"
#include "Files.h"
#include "TestSupport.h"

#include <plist/plist.h>

#include <gtest/gtest.h>

#include <cstdlib>

using testsupport::TempDir;

namespace {

// Must keep the same keys and values as binarySettings, because expectSettings checks both. The
// base64 AHw= stands for the bytes 0x00 and 0x7c, the latter being '|'.
const char kXml[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>104</key>
	<string>http://127.0.0.1:8642/</string>
	<key>InitialXib</key>
	<string>ListView</string>
	<key>count</key>
	<integer>42</integer>
	<key>negative</key>
	<integer>-7</integer>
	<key>ratio</key>
	<real>0.5</real>
	<key>on</key>
	<true/>
	<key>blob</key>
	<data>AHw=</data>
	<key>list</key>
	<array>
		<string>a</string>
		<dict/>
	</array>
</dict>
</plist>
)";

// The ASSERT lines only leave this function, so after a failure with one file the caller still
// goes on to the other.
void expectSettings(const PlistValue& root) {
    const PlistDictionary* dict = root.asDictionary();
    ASSERT_NE(dict, nullptr);
    EXPECT_EQ(*dict->at("104").asString(), "http://127.0.0.1:8642/");
    EXPECT_EQ(*dict->at("InitialXib").asString(), "ListView");
    EXPECT_EQ(*dict->at("count").asInteger(), 42);
    EXPECT_EQ(*dict->at("negative").asInteger(), -7);
    EXPECT_DOUBLE_EQ(*dict->at("ratio").asReal(), 0.5);
    EXPECT_EQ(*dict->at("on").asBool(), true);
    EXPECT_EQ(dict->at("blob").asData()->bytes, (std::vector<std::uint8_t>{0x00, '|'}));
    const PlistArray* list = dict->at("list").asArray();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ(*(*list)[0].asString(), "a");
    EXPECT_TRUE((*list)[1].asDictionary()->empty());
    // Typed getters answer only for their own kind.
    EXPECT_EQ(dict->at("count").asString(), nullptr);
}

/// The same settings written in the binary format by libplist itself.
std::string binarySettings() {
    // The containers take over the nodes put into them, so the one plist_free of dict below
    // releases the whole tree.
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "104", plist_new_string("http://127.0.0.1:8642/"));
    plist_dict_set_item(dict, "InitialXib", plist_new_string("ListView"));
    plist_dict_set_item(dict, "count", plist_new_uint(42));
    // The cast turns -7 into 2^64 - 7; expectSettings wants -7 back.
    plist_dict_set_item(dict, "negative", plist_new_uint(static_cast<uint64_t>(-7)));
    plist_dict_set_item(dict, "ratio", plist_new_real(0.5));
    plist_dict_set_item(dict, "on", plist_new_bool(1));
    // The length is given because the first byte is zero and would end a C string.
    plist_dict_set_item(dict, "blob", plist_new_data("\0|", 2));
    plist_t list = plist_new_array();
    plist_array_append_item(list, plist_new_string("a"));
    plist_array_append_item(list, plist_new_dict());
    plist_dict_set_item(dict, "list", list);
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(dict, &bytes, &length);
    // Copied by length, as binary bytes may contain zeros, and before libplist's buffer is freed.
    std::string out(bytes, length);
    plist_to_bin_free(bytes);
    plist_free(dict);
    return out;
}

} // namespace

TEST(PropertyList, ReadsXmlAndBinaryFilesAlike) {
    TempDir dir;
    const std::string binary = binarySettings();
    // Makes sure that the second file really is binary; otherwise both would test the XML reader.
    ASSERT_EQ(binary.rfind("bplist00", 0), 0u);
    ASSERT_TRUE(Files::writeAtomically(dir / "xml.plist", kXml));
    ASSERT_TRUE(Files::writeAtomically(dir / "binary.plist", binary));

    for (const char* name : {"xml.plist", "binary.plist"}) {
        SCOPED_TRACE(name);
        auto root = PropertyList::readFile(dir / name);
        ASSERT_TRUE(root) << root.error();
        expectSettings(*root);
    }
}

TEST(PropertyList, BrokenInputIsAClearErrorNotACrash) {
    std::string binary = binarySettings();
    std::string xml = kXml;
    std::string deep = "<plist>";
    for (int i = 0; i < 1000; ++i)
        deep += "<array>";
    for (int i = 0; i < 1000; ++i)
        deep += "</array>";
    deep += "</plist>";
    // Cutting 12 bytes off the binary list breaks its 32-byte trailer, which is needed to find the
    // objects. In the mismatched case the first closing tag, that of the innermost array, becomes
    // a dict's.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"not a plist", "hello | world"},
        {"truncated xml", xml.substr(0, xml.size() / 2)},
        {"truncated binary", binary.substr(0, binary.size() - 12)},
        {"binary header only", "bplist00"},
        {"nested too deeply", deep},
        // libplist builds and frees its tree recursively: these once exhausted the stack.
        {"200,000 arrays deep", deep::xmlList(200000)},
        {"200,000 arrays deep, unclosed", deep::xmlList(200000, false)},
        {"200,000 arrays deep, binary", deep::binaryList(200000)},
        {"65 arrays deep", deep::xmlList(65)},
        {"65 arrays deep, binary", deep::binaryList(65)},
        // A closing tag in a comment does not close an array, nor one of another kind.
        {"closed inside a comment", "<plist><array><!-- </array> --><array></array></plist>"},
        {"an array closed as a dict",
         deep::xmlList(3).replace(deep::xmlList(3).find("</array>"), 8, "</dict>")},
        // 40 objects that each hold the next twice: 2^40 nodes once every copy is made.
        {"shared objects doubling 40 times", deep::binaryList(40, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto root = PropertyList::readBytes(c.bytes);
        // Must come first: asking a Result that holds a value for its error ends the program.
        ASSERT_FALSE(root);
        EXPECT_FALSE(root.error().empty());
    }
}

TEST(PropertyList, NestingUpToTheLimitIsRead) {
    // Sharing alone is no error: with 10 levels of 3 references the last level has 3^9 = 19683
    // copies, far from the 2^40 refused above.
    const struct {
        std::string bytes;
        int levels;
    } lists[] = {
        {deep::xmlList(64), 64}, {deep::binaryList(64), 64}, {deep::binaryList(10, 3), 10}};
    for (const auto& list : lists) {
        Result<PlistValue> root = PropertyList::readBytes(list.bytes);
        ASSERT_TRUE(root) << root.error();
        int levels = 0;
        // Follows the first element down and counts arrays. For an array holding one empty array,
        // the outer counts 1, the inner 2, and its emptiness sets v to null, which ends the loop.
        for (const PlistValue* v = &*root; v && v->asArray(); ++levels)
            v = v->asArray()->empty() ? nullptr : &v->asArray()->front();
        EXPECT_EQ(levels, list.levels);
    }
    // One level past the limit is the first depth refused.
    const auto deepList = PropertyList::readBytes(deep::xmlList(65));
    ASSERT_FALSE(deepList);
    EXPECT_EQ(deepList.error(), "property list nested deeper than 64 levels");
}

TEST(PropertyList, UnreadableFileNamesTheFile) {
    TempDir dir;
    const auto missing = PropertyList::readFile(dir / "missing.plist");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("missing.plist"), std::string::npos) << missing.error();

    // This file can be read but ends inside a key, so the error comes from parsing; it must name
    // the file all the same.
    ASSERT_TRUE(Files::writeAtomically(dir / "broken.plist", "<plist><dict><key>x"));
    const auto broken = PropertyList::readFile(dir / "broken.plist");
    ASSERT_FALSE(broken);
    EXPECT_NE(broken.error().find("broken.plist"), std::string::npos) << broken.error();
}

TEST(PropertyList, ShippedSettingsParse) {
    auto path =
        std::filesystem::path(QUILLORAS_RESOURCES_DIR) / "WallpaperRingtoneBaseProperties.plist";
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "settings not shipped yet";
    auto root = PropertyList::readFile(path);
    ASSERT_TRUE(root) << root.error();
    EXPECT_NE(root->asDictionary(), nullptr);
}
