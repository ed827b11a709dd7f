/*
 * Tests XmlElement, a tree of elements with lower-cased names, attributes and text, through
 * parsing, writing, finding, editing and copying. Parsing reports the Expat error text with a line
 * number and gathers each element's character data, trimming it once. With the retry flag, input
 * that fails as UTF-8 is read again as Latin-1. Serialize and WriteToFile write CRLF lines with
 * space or tab indents and escape special bytes. Many tests parse that output back, and several
 * use many, similar or reordered names to show that each element and attribute keeps its own.
 */
#include "ZemBaseLib/xmlelement.h"

#include "support/scratch.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string_view>

namespace {

// An input document and the text its root is expected to hold after parsing.
struct TextCase {
    const char* xml;
    const char* text;
};

// ASSERT inside the loop ends the helper at the first failed parse, so later cases in the list are
// not run.
void ExpectParsedTexts(std::initializer_list<TextCase> cases, bool retry)
{
    for (const auto& c : cases) {
        XmlElement e;
        ASSERT_TRUE(e.Parse(c.xml, retry)) << c.xml << ": " << e.GetLastError();
        EXPECT_EQ(e.GetText(), c.text) << c.xml;
    }
}

}  // namespace

TEST(XmlElementParse, NestedElementsLowerCasedWithAttributesAndText)
{
    XmlElement root;
    ASSERT_TRUE(root.Parse("<Call Id=\"7\" Kind=\"radio\">\n  <Tone>1</Tone>\n  <Party Role=\"A\">"
                           "<Name>Lok 12</Name></Party>\n</Call>"));
    EXPECT_EQ(root.GetName(), "call");
    std::string value;
    // Lookups ignore case, so the query ID finds the attribute written as Id.
    EXPECT_TRUE(root.GetAttribute("ID", value));
    EXPECT_EQ(value, "7");
    // Only Tone and Party are direct children; Name belongs to Party. The count is therefore 2,
    // and index 2 is past the end.
    EXPECT_EQ(root.CountChildren(), 2);
    EXPECT_EQ(root.GetText(), "") << "white space between elements leaves no trace";
    ASSERT_NE(root.FindChild("TONE"), nullptr);
    EXPECT_EQ(root.FindChild("tone")->GetText(), "1");
    EXPECT_EQ(root.FindChild("party")->GetChildText("name"), "Lok 12");
    EXPECT_EQ(root.FindChild("party")->GetParent(), &root);
    EXPECT_EQ(root.GetChild(2), nullptr);
}

TEST(XmlElementParse, CharacterDataIsGatheredThenTrimmedOncePerElement)
{
    // Entities and character references below 256 become single bytes. Tabs are removed wherever
    // they stand, while inner spaces and newlines stay. CRLF becomes LF. Text on both sides of a
    // child is joined before trimming, which is why the two inner spaces survive in the fifth
    // case.
    ExpectParsedTexts({
        {"<a>a &amp; b</a>", "a & b"},
        {"<a>one\n two</a>", "one\n two"},
        {"<a>  line one\r\n\tline two  </a>", "line one\nline two"},
        {"<a>x<b/>y</a>", "xy"},
        {"<a> x <b>inner</b> y </a>", "x  y"},
        {"<a>\ttab\tinside\t</a>", "tabinside"},
        {"<a>&lt;tag&gt;</a>", "<tag>"},
        {"<a>Gr&#xFC;&#xDF; Gott</a>", "Gr\xFC\xDF Gott"},
    }, false);
}

TEST(XmlElementParse, GermanTextSurvivesACopyRoundTrip)
{
    // The same text given once as UTF-8 and once as single bytes must read the same after parsing
    // with retry and copying with CopyFrom.
    const char* inputs[] = {"<a>Gr\xC3\xBC\xC3\x9F Gott</a>", "<a>Gr\xFC\xDF Gott</a>"};
    for (const char* xml : inputs) {
        XmlElement parsed;
        ASSERT_TRUE(parsed.Parse(xml, true)) << xml;
        XmlElement copy;
        copy.CopyFrom(&parsed);
        EXPECT_EQ(copy.GetText(), "Gr\xFC\xDF Gott") << xml;
    }
}

TEST(XmlElementParse, FoldsGermanLettersAndRetriesRawLatin1)
{
    XmlElement utf8;
    // Some two-byte UTF-8 sequences fold to single bytes in both text and attribute values, but
    // the last sequence in the text is expected to stay two bytes.
    ASSERT_TRUE(utf8.Parse("<a n=\"\xC3\xA4\">\xC3\xB6\xC3\xA4\xC3\xBC\xC3\x96\xC3\x84\xC3\x9C\xC3\x9F \xC3\xA9</a>"));
    EXPECT_EQ(utf8.GetText(), "\xF6\xE4\xFC\xD6\xC4\xDC\xDF \xC3\xA9") << "only the seven letters fold";
    // GetChildAttribute returns an empty string when no child of that name exists.
    EXPECT_EQ(utf8.GetChildAttribute("x", "n"), "");
    std::string n;
    utf8.GetAttribute("n", n);
    EXPECT_EQ(n, "\xE4");

    const std::string latin1 = "<a n=\"\xC4\">Stra\xDF" "e</a>";
    XmlElement once;
    EXPECT_FALSE(once.Parse(latin1, false));
    EXPECT_NE(once.GetLastError().find("at line 1"), std::string::npos) << once.GetLastError();
    XmlElement retried;
    ASSERT_TRUE(retried.Parse(latin1, true));
    EXPECT_EQ(retried.GetText(), "Stra\xDF" "e");
    retried.GetAttribute("n", n);
    EXPECT_EQ(n, "\xC4");
}

TEST(XmlElementParse, RetryLeavesUtf8SequencesAmongLatin1LettersAlone)
{
    // With retry, well-formed UTF-8 sequences among single Latin-1 bytes stay intact instead of
    // being read as Latin-1 letters. In the last case, a character reference above 255 comes out
    // as its UTF-8 bytes next to a folded sequence.
    ExpectParsedTexts({
        {"<a>\xE4 \xC4\x85</a>", "\xE4 \xC4\x85"},
        {"<a>\xDF \xE4\xB8\xAD</a>", "\xDF \xE4\xB8\xAD"},
        {"<a>\xFC\xD6\xDC \xDF\x9F</a>", "\xFC\xD6\xDC \xDF\x9F"},
        {"<a>\xF6\xC4x \xE4</a>", "\xF6\xC4x \xE4"},
        {"<a>caf\xE9 \xC3\xA4 &#x4E2D;</a>", "caf\xE9 \xE4 \xE4\xB8\xAD"},
    }, true);
}

// Names hold Latin-1; whatever Latin-1 letter a name holds, the written tree parses back
// to the same names and texts, also without the retry,, and writes the same bytes again. Names read as
// Latin-1 are folded once, and a document declared ISO-8859-1 is read as its bytes.
TEST(XmlElementParse, LatinOneNamesSurviveAWriteAndAParse)
{
    // This declaration makes the parser read the bytes as ISO-8859-1 without needing the retry.
    const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
    const struct {
        std::string xml;
        const char* element;
        const char* attribute;
        const char* text;
    } cases[] = {
        {latin1 + "<a f\xBA=\"1\"/>", "a", "f\xBA", ""},
        {latin1 + "<Gr\xD6\xDF" "e \xC4=\"1\"/>", "gr\xD6\xDF" "e", "\xC4", ""},
        {latin1 + "<\xAA\xB5\xE9 \xFF=\"1\"/>", "\xAA\xB5\xE9", "\xFF", ""},
        {latin1 + "<a e=\"1\">caf\xE9 \xC3\xA9</a>", "a", "e", "caf\xE9 \xC3\xA9"},
        {"<gr\xC3\xB6\xC3\x9F" "e \xC3\x84=\"1\"/>", "gr\xF6\xDF" "e", "\xC4", ""},
        {"<a\xE9 f\xBA=\"\xE4\"/>", "a\xE9", "f\xBA", ""},
        {"<a \xC2\xC2\xBA=\"1\"/>", "a", "\xC2\xC2\xBA", ""},
        {"<a \xC3\xB7\xE4=\"1\"/>", "a", "\xC3\xB7\xE4", ""},
        {"<a \xC3\xA4=\"1\">\xC3\xA9</a>", "a", "\xE4", "\xC3\xA9"},
        {"<\xE4\xB8\xAD a\xC3\xA9=\"\xC3\xB6\">\xC3\xB6</\xE4\xB8\xAD>", "\xE4\xB8\xAD", "a\xE9", "\xF6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        XmlElement parsed;
        ASSERT_TRUE(parsed.Parse(c.xml, true));
        std::string written;
        // The written form is parsed again without retry, so names and text must be written in a
        // form the strict reader takes. The second write must produce the identical bytes.
        parsed.Serialize(written);
        XmlElement again;  // also a reader without the retry takes it
        ASSERT_TRUE(again.Parse(written, false)) << written;
        EXPECT_EQ(parsed.GetName(), c.element);
        EXPECT_EQ(again.GetName(), c.element) << written;
        EXPECT_EQ(again.GetText(), c.text) << written;
        std::string value;
        EXPECT_TRUE(again.GetAttribute(c.attribute, value)) << written;
        std::string rewritten;
        again.Serialize(rewritten);
        EXPECT_EQ(rewritten, written);
    }
}

TEST(XmlElementParse, ErrorsCarryExpatTextAndLine)
{
    const struct {
        const char* xml;
        const char* error;
    } cases[] = {
        {"<a/>\n<b/>", "junk after document element at line 2"},
        {"<a>\n<b>\n</a>", "mismatched tag at line 3"},
        {"", "no element found at line 1"},
    };
    for (const auto& c : cases) {
        XmlElement e;
        EXPECT_FALSE(e.Parse(c.xml, true)) << c.xml;
        EXPECT_EQ(e.GetLastError(), c.error);
    }
    std::string deep;
    for (int i = 0; i < 5000; ++i)
        deep += "<d>";
    XmlElement e;
    EXPECT_FALSE(e.Parse(deep)) << "absurd nesting is refused, not recursed into";
}

TEST(XmlElementWrite, SerializeAndWriteToFileBytes)
{
    XmlElement root("call");
    root.SetAttributeInt("id", 7);
    root.SetAttribute("b", "x");
    root.SetText("note");
    root.AddChild("tone", "1");
    root.AddChild("empty", "");
    std::string out;
    root.Serialize(out);
    // The expected output shows CRLF line ends, attributes in the order they were set, the
    // element's own text on its own line after three spaces, four spaces per depth for children,
    // and an empty child written as <name />.
    EXPECT_EQ(out,
              "<call id=\"7\" b=\"x\">\r\n"
              "   note\r\n"
              "    <tone>1</tone>\r\n"
              "    <empty />\r\n"
              "</call>\r\n");

    const std::string path = zemtest::NewFolder("xml") + "/data.xml";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // WriteToFile indents with one tab per depth, starting at the depth given. The call with a
    // null file must add nothing, as the file contents show.
    root.WriteToFile(1, file);
    root.WriteToFile(0, nullptr);
    std::fclose(file);
    EXPECT_EQ(zemtest::ReadFile(path),
              "\t<call id=\"7\" b=\"x\">\r\n"
              "\t   note\r\n"
              "\t\t<tone>1</tone>\r\n"
              "\t\t<empty />\r\n"
              "\t</call>\r\n");
}

// What the writer escapes in an attribute value and a text, and that the output parses back
// to the same value and text; a NUL byte is kept as it is, which no parser takes.
TEST(XmlElementWrite, EscapesSoTheOutputParsesBack)
{
    using namespace std::string_view_literals;
    const struct {
        std::string_view value;  // of attribute v
        std::string_view text;   // of child t, none when empty
        std::string_view written;
        bool parses;
    } cases[] = {
        {"say \"a<b\" & 'c'>", "x<y&&z>0 \"quoted\"",
         "<r v=\"say &quot;a&lt;b&quot; &amp; 'c'>\">\r\n    <t>x&lt;y&amp;&amp;z&gt;0 \"quoted\"</t>\r\n</r>\r\n", true},
        {"a\tb\nc\r\nd", "", "<r v=\"a&#9;b&#10;c&#13;&#10;d\" />\r\n", true},
        {"", "a\r\nb\rc", "<r v=\"\">\r\n    <t>a&#13;\nb&#13;c</t>\r\n</r>\r\n", true},
        {"\"a\0<\t"sv, "&x<", "<r v=\"&quot;a\0&lt;&#9;\">\r\n    <t>&amp;x&lt;</t>\r\n</r>\r\n"sv, false},
        {"", "a\0<b"sv, "<r v=\"\">\r\n    <t>a\0&lt;b</t>\r\n</r>\r\n"sv, false},
    };
    for (const auto& c : cases) {
        XmlElement root("r");
        root.SetAttribute("v", c.value);
        if (!c.text.empty())
            root.AddChild("t", c.text);
        std::string out;
        root.Serialize(out);
        EXPECT_EQ(out, c.written);
        if (!c.parses)
            continue;
        XmlElement back;
        ASSERT_TRUE(back.Parse(out)) << back.GetLastError();
        // The second case adds no child, so GetChildText on a missing child must return an empty
        // string.
        EXPECT_EQ(back.GetChildText("t"), c.text);
        std::string value;
        back.GetAttribute("v", value);
        EXPECT_EQ(value, c.value);
    }
}

// Texts and values are written a block of sixteen bytes at a time until one holds a byte to
// escape: a special byte in any block, at either edge of one, is written as its entity, and
// everything around it as it is.
TEST(XmlElementWrite, SpecialBytesAnywhereInLongTextsAreEscaped)
{
    // These are positions at both edges of the first three sixteen-byte blocks and just past them.
    // A position is used only when it fits inside the length being tried.
    const size_t places[] = {0, 1, 14, 15, 16, 17, 31, 32, 33, 47, 48};
    const struct {
        char special;
        const char* inText;
        const char* inValue;
    } bytes[] = {{'&', "&amp;", "&amp;"}, {'<', "&lt;", "&lt;"}, {'>', "&gt;", ">"},
                 {'"', "\"", "&quot;"}, {'\r', "&#13;", "&#13;"}, {'\t', "\t", "&#9;"}};
    for (const size_t length : {1, 15, 16, 17, 32, 33, 49}) {
        for (const size_t at : places) {
            if (at >= length)
                continue;
            for (const auto& b : bytes) {
                std::string text(length, 'x');
                for (size_t i = 0; i < length; ++i)
                    text[i] = static_cast<char>('a' + i % 26);
                text[at] = b.special;
                XmlElement root("r");
                root.SetAttribute("v", text);
                XmlElement* child = root.AddChild("t", "");
                child->SetAttribute("w", "1");
                std::string out;
                root.Serialize(out);
                const std::string escapedText = text.substr(0, at) + b.inText + text.substr(at + 1);
                const std::string escapedValue = text.substr(0, at) + b.inValue + text.substr(at + 1);
                EXPECT_NE(out.find("v=\"" + escapedValue + "\""), std::string::npos)
                    << length << " at " << at << ": " << out;
                if (b.special == '\t' || (b.special == '\r' && (at == 0 || at + 1 == length)))
                    continue;  // the text would lose it to trimming
                XmlElement leaf("t");
                leaf.SetText(text);
                std::string line;
                leaf.Serialize(line);
                // An element with only text is written on one line, with the text between its
                // tags.
                EXPECT_EQ(line, "<t>" + escapedText + "</t>\r\n") << length << " at " << at;
            }
        }
    }
}

// A text set from the element's own text, whole or in part, while it needs more room or not.
TEST(XmlElementEdit, TextSetFromItsOwnText)
{
    const struct {
        size_t from;
        size_t count;
        const char* result;
    } cases[] = {{0, 100, "a long text that needs some room"}, {2, 4, "long"}, {7, 100, "text that needs some room"}};
    for (const auto& c : cases) {
        XmlElement e("e");
        e.SetText("a long text that needs some room");
        // SetText must read its argument before replacing the storage that argument may point
        // into.
        e.SetText(e.GetText().substr(c.from, c.count));
        EXPECT_EQ(e.GetText(), c.result);
    }
}

TEST(XmlElementFind, FindersByNameIndexAndAttributes)
{
    XmlElement root;
    ASSERT_TRUE(root.Parse("<r><tone f=\"2800\" on=\"1\"/><x/><Tone f=\"1000\"/>"
                           "<tone f=\"2800\" on=\"0\"/></r>"));
    EXPECT_EQ(root.FindChildIndex("TONE"), 0);
    // The second argument is the index to start from: from 1, the next "tone" is the child at
    // index 2.
    EXPECT_EQ(root.FindChildIndex("tone", 1), 2);
    EXPECT_EQ(root.FindChildIndex("none"), -1);
    // FindNthChild counts matches from 1. The matches are at indices 0, 2 and 3, so the second is
    // index 2, and both 0 and 4 give null.
    EXPECT_EQ(root.FindNthChild("tone", 2), root.GetChild(2));
    EXPECT_EQ(root.FindNthChild("tone", 0), nullptr);
    EXPECT_EQ(root.FindNthChild("tone", 4), nullptr);
    EXPECT_EQ(root.CountChildren("tone"), 3);
    // Every pair must match, and attribute names ignore case. Only index 3 has both f=2800 and
    // on=0.
    EXPECT_EQ(root.FindChildIndexByAttr("tone", {{"F", "2800"}, {"on", "0"}}), 3);
    // Starting at 1 skips index 0, so the next child with f=2800 is index 3.
    EXPECT_EQ(root.FindChildIndexByAttr("tone", {{"f", "2800"}}, 1), 3);
    EXPECT_EQ(root.FindChildIndexByAttr("tone", "f", 1000), 2);
    EXPECT_EQ(root.FindChildByAttr("tone", {{"f", "9"}}), nullptr);

    int32_t number = 0;
    EXPECT_FALSE(root.GetChild(0)->GetAttributeInt("missing", number));
    // A failed GetAttributeInt sets the output to -1 instead of leaving the old value.
    EXPECT_EQ(number, -1);
    EXPECT_TRUE(root.GetChild(0)->GetAttributeInt("f", number));
    EXPECT_EQ(number, 2800);
    EXPECT_EQ(root.GetChildAttribute("tone", "F"), "2800");
}

TEST(XmlElementEdit, ChildTextAttributesAndRemoval)
{
    XmlElement root("r");
    EXPECT_TRUE(root.SetChildText("Group", "north"));
    // The name match ignores case, so this call replaces the text of the child created just
    // before.
    EXPECT_TRUE(root.SetChildText("group", "south"));
    EXPECT_EQ(root.CountChildren(), 1);
    EXPECT_EQ(root.GetChildText("GROUP"), "south");
    root.SetChildTextInt("callid", -12);
    EXPECT_EQ(root.GetChildText("callid"), "-12");
    // The child named "new" does not exist yet and is created with the attribute.
    root.SetChildAttributeInt("new", "v", 5);
    EXPECT_EQ(root.GetChildAttribute("new", "v"), "5");
    root.RemoveChild(root.FindChild("group"));
    EXPECT_EQ(root.FindChild("group"), nullptr);
    XmlElement stranger("s");
    root.RemoveChild(&stranger);
    // Removing an element that is not a child changes nothing, so callid and new remain.
    EXPECT_EQ(root.CountChildren(), 2);
    root.Reset("fresh", "text");
    EXPECT_EQ(root.GetName(), "fresh");
    EXPECT_EQ(root.CountChildren(), 0);
}

TEST(XmlElementCopy, CopiesGoThroughTextAndKeepContent)
{
    XmlElement source;
    ASSERT_TRUE(source.Parse("<src a=\"1 &amp; 2\"><k>v&lt;w</k><k>second</k></src>"));

    XmlElement copy;
    EXPECT_TRUE(copy.CopyFrom(&source));
    EXPECT_EQ(copy.GetName(), "src");
    EXPECT_EQ(copy.GetChildText("k"), "v<w");
    EXPECT_FALSE(copy.CopyFrom(nullptr));
    // After a failed copy, the name reads "undefined".
    EXPECT_EQ(copy.GetName(), "undefined");
    XmlElement unwritable("w");
    unwritable.AddChild("ok", "1");
    // The child name contains a space. The copy must still succeed and keep the valid child.
    unwritable.AddChild("bad name", "2");
    EXPECT_TRUE(copy.CopyFrom(&unwritable)) << "a copy reports no parse failure";
    EXPECT_EQ(copy.GetName(), "w");
    EXPECT_EQ(copy.GetChildText("ok"), "1");

    XmlElement holder("h");
    XmlElement* named = holder.AddChildCopy("renamed", &source);
    EXPECT_EQ(named->GetName(), "renamed");
    EXPECT_EQ(named->CountChildren(), 2);
    EXPECT_EQ(named->GetParent(), &holder);

    XmlElement dest;
    // The first child named k is copied into dest, so dest's text is v<w.
    EXPECT_TRUE(source.CopyChildTo(&dest, "k"));
    EXPECT_EQ(dest.GetText(), "v<w");
    EXPECT_FALSE(source.CopyChildTo(&dest, "none"));

    // A child with the source's name already exists, so SetChildCopy replaces it and the count of
    // "src" children stays at 1.
    EXPECT_EQ(holder.SetChildCopy(&source)->CountChildren(), 2);
    EXPECT_EQ(holder.SetChildCopy(&source), holder.FindChild("src")) << "replaces, not appends";
    EXPECT_EQ(holder.CountChildren("src"), 1);

    XmlElement tree("t");
    EXPECT_TRUE(tree.AddChildTree(&source, true));
    std::string a;
    tree.FindChild("src")->GetAttribute("a", a);
    EXPECT_EQ(a, "1 & 2");
    EXPECT_EQ(tree.FindChild("src")->CountChildren(), 2);
    XmlElement unnamed;
    // An unnamed source cannot be added as a tree.
    EXPECT_FALSE(tree.AddChildTree(&unnamed, true));
}

TEST(XmlElementParse, AttributesDifferingOnlyInCaseAreOneWithTheLastValue)
{
    XmlElement e;
    ASSERT_TRUE(e.Parse("<a X=\"1\" y=\"2\" x=\"3\" Z=\"4\" Y=\"5\"/>")) << e.GetLastError();
    std::string out;
    e.Serialize(out);
    // Names are lower-cased before duplicates are merged, so X and x become one attribute holding
    // the later 3. The output keeps the order in which each name first appeared.
    EXPECT_EQ(out, "<a x=\"3\" y=\"5\" z=\"4\" />\r\n");
}

// More names than a parse keeps at hand: each element and attribute keeps its own.
TEST(XmlElementParse, ManyDistinctNamesEachStayTheirOwn)
{
    constexpr int kCount = 700;
    std::string xml = "<r>";
    // Case alternates between e and E, and every element has its own attribute A<n>. All names
    // come back lower-cased, and no child has the next child's attribute.
    for (int i = 0; i < kCount; ++i) {
        const std::string n = std::to_string(i);
        xml += (i % 2 ? "<E" : "<e") + n + " A" + n + "=\"" + n + "\"/>";
    }
    XmlElement root;
    ASSERT_TRUE(root.Parse(xml + "</r>")) << root.GetLastError();
    ASSERT_EQ(root.CountChildren(), kCount);
    for (int i = 0; i < kCount; ++i) {
        const std::string n = std::to_string(i);
        const XmlElement& child = *root.GetChild(static_cast<uint16_t>(i));
        EXPECT_EQ(child.GetName(), "e" + n);
        EXPECT_EQ(root.GetChildAttribute("E" + n, "a" + n), n);
        std::string value;
        EXPECT_FALSE(child.GetAttribute("a" + std::to_string(i + 1), value));
    }
}

// Names of one length with the same first and last letter, differing in one letter anywhere
// between, taking turns: each keeps its own name, however long.
TEST(XmlElementParse, NamesDifferingInOneInnerLetterStayApart)
{
    // For every length from 3 to 24 and every inner position, two names differ only at that
    // position. Each element uses the other name as its attribute, and the pair is repeated three
    // times.
    for (size_t length = 3; length <= 24; ++length) {
        for (size_t at = 1; at + 1 < length; ++at) {
            const std::string base = "n" + std::string(length - 2, 'a') + "z";
            std::string other = base;
            other[at] = 'b';
            std::string xml = "<r>";
            for (int i = 0; i < 3; ++i)
                xml += "<" + base + " " + other + "=\"1\"/><" + other + " " + base + "=\"2\"/>";
            XmlElement root;
            ASSERT_TRUE(root.Parse(xml + "</r>")) << root.GetLastError();
            ASSERT_EQ(root.CountChildren(), 6);
            for (uint16_t i = 0; i < 6; ++i) {
                const XmlElement& child = *root.GetChild(i);
                const std::string& name = i % 2 ? other : base;
                const std::string& attribute = i % 2 ? base : other;
                EXPECT_EQ(child.GetName(), name) << length << " at " << at;
                std::string value;
                EXPECT_TRUE(child.GetAttribute(attribute, value)) << attribute;
                EXPECT_EQ(value, i % 2 ? "2" : "1") << attribute;
            }
        }
    }
}

namespace {

// A tree's names and attribute values in one line: name[attribute=value ...](children ...).
std::string Shape(const XmlElement& element, std::initializer_list<const char*> attributes)
{
    // Only attributes the element has are listed, in the caller's order rather than the element's.
    std::string shape = element.GetName();
    for (const char* attribute : attributes) {
        std::string value;
        if (element.GetAttribute(attribute, value))
            shape += std::string("[") + attribute + "=" + value + "]";
    }
    if (element.CountChildren() == 0)
        return shape;
    shape += "(";
    for (uint16_t i = 0; i < element.CountChildren(); ++i)
        shape += (i ? "," : "") + Shape(*element.GetChild(i), attributes);
    return shape + ")";
}

}  // namespace

// Siblings and attributes in another order or number than the last time their parent's name
// was met: each keeps its own name.
TEST(XmlElementParse, NamesInChangingOrderKeepTheirOwn)
{
    const struct {
        const char* xml;
        const char* shape;
    } cases[] = {
        {"<r><p><a/><b/><c/></p><p><a/><c/><b/></p><p><b/></p><p/><p><c/><a/></p></r>",
         "r(p(a,b,c),p(a,c,b),p(b),p,p(c,a))"},
        {"<r><c x='1' y='2'/><c y='3' x='4'/><c z='5'/><c x='6' z='7' y='8'/><c/></r>",
         "r(c[x=1][y=2],c[x=4][y=3],c[z=5],c[x=6][y=8][z=7],c)"},
        {"<r><x><y/></x><y><x/></y><x y='1'><x/></x><y x='2'/></r>", "r(x(y),y(x),x[y=1](x),y[x=2])"},
        {"<a><a><a a='1'/></a><a a='2'><a/></a></a>", "a(a(a[a=1]),a[a=2](a))"},
        {"<r><Ab/><ab/><AB a='1' A='2'/><aB/></r>", "r(ab,ab,ab[a=2],ab)"},
        {"<r><call/><callid/><call/><calls/><callid/><call/><calls/></r>",
         "r(call,callid,call,calls,callid,call,calls)"},
        {"<r><abcdefghijk/><abcdefghijkl/><abcdefghijk/><abcdefgh/><abcdefghijkl/><abcdefgh/></r>",
         "r(abcdefghijk,abcdefghijkl,abcdefghijk,abcdefgh,abcdefghijkl,abcdefgh)"},
    };
    for (const auto& c : cases) {
        XmlElement root;
        ASSERT_TRUE(root.Parse(c.xml)) << c.xml << ": " << root.GetLastError();
        EXPECT_EQ(Shape(root, {"a", "x", "y", "z"}), c.shape) << c.xml;
    }
}

TEST(XmlElementEdit, NamesOfFreshRootsAndReusedChildren)
{
    XmlElement fresh;
    std::string value;
    // A default-constructed element has an empty name, and lookups and removals on it find
    // nothing.
    EXPECT_EQ(fresh.GetName(), "");
    EXPECT_FALSE(fresh.GetAttribute("a", value));
    fresh.RemoveAttribute("a");
    EXPECT_EQ(fresh.FindChildIndexByAttr("c", {{"a", "1"}}), -1);
    fresh.SetName("Fresh\xC3\x84");
    // SetName lower-cases and folds the name, but the constructor keeps it exactly as given.
    EXPECT_EQ(fresh.GetName(), "fresh\xC4");
    EXPECT_EQ(XmlElement("AsGiven").GetName(), "AsGiven");

    XmlElement root("r");
    const std::string longText(1000, 'x');  // beyond the tree's small pieces
    root.AddChild("old", longText)->SetAttribute("K", "v");
    EXPECT_EQ(root.GetChildText("old"), longText);
    root.RemoveChild(root.GetChild(0));
    XmlElement* reused = root.AddChild("New", "2");
    EXPECT_EQ(reused->GetName(), "new");
    EXPECT_FALSE(reused->GetAttribute("k", value)) << "a reused element starts empty";
    std::string out;
    root.Serialize(out);
    // Neither the removed child's long text nor its attribute appears in the output.
    EXPECT_EQ(out, "<r>\r\n    <new>2</new>\r\n</r>\r\n");
}

// Deep lines and a long document: indents of any depth, and every line whole.
TEST(XmlElementWrite, DeepAndLongTreesWriteEveryLineWhole)
{
    XmlElement root("d0");
    XmlElement* deepest = &root;
    for (int depth = 1; depth <= 12; ++depth)
        deepest = deepest->AddChild("d" + std::to_string(depth), "");
    deepest->SetText("end");
    std::string out;
    // Depth 2 starts the root at 8 spaces, so d12 at depth 14 gets 56. The closing "</d0>\r\n"
    // with 8 spaces is the final 15 bytes.
    root.Serialize(out, 2);
    const std::string deepestLine = std::string(4 * 14, ' ') + "<d12>end</d12>\r\n";
    EXPECT_NE(out.find("\r\n" + deepestLine), std::string::npos) << out;
    EXPECT_EQ(out.rfind(std::string(8, ' ') + "</d0>\r\n"), out.size() - 15);

    XmlElement shallow("a");
    shallow.AddChild("b", "")->AddChild("c", "x");
    std::string appended = "|";
    // The leading "|" is kept, so this call adds to what is already there. The root at -1 and b at
    // 0 get no indent, and c at depth 1 gets four spaces.
    shallow.Serialize(appended, -1);
    EXPECT_EQ(appended, "|<a>\r\n<b>\r\n    <c>x</c>\r\n</b>\r\n</a>\r\n") << "no indent below depth 0";

    XmlElement list("l");
    constexpr int kLines = 20000;
    for (int i = 0; i < kLines; ++i)
        list.AddChild("c", "text & more")->SetAttributeInt("i", i);
    // out still holds the deep tree, yet afterwards it must equal only the list's text, so this
    // call replaces its contents.
    list.Serialize(out);
    std::string expected = "<l>\r\n";
    for (int i = 0; i < kLines; ++i)
        expected += "    <c i=\"" + std::to_string(i) + "\">text &amp; more</c>\r\n";
    // Comparing with EXPECT_TRUE avoids printing two 20000-line strings when the test fails.
    EXPECT_TRUE(out == expected + "</l>\r\n");
    XmlElement back;
    ASSERT_TRUE(back.Parse(out)) << back.GetLastError();
    ASSERT_EQ(back.CountChildren(), kLines);
    EXPECT_EQ(back.GetChild(kLines - 1)->GetText(), "text & more");
}

TEST(XmlElementParse, AStoppedParseSaysWhyAndKeepsWhatItRead)
{
    std::string deep = "<a>text";
    // 1200 levels exceed the nesting limit. The parse stops and reports why, and the root keeps
    // the name and text it read before stopping.
    for (int i = 0; i < 1200; ++i)
        deep += "<d>";
    XmlElement e;
    EXPECT_FALSE(e.Parse(deep));
    EXPECT_EQ(e.GetLastError(), "elements nested too deeply at line 1");
    EXPECT_EQ(e.GetName(), "a");
    EXPECT_EQ(e.GetText(), "text");
}

TEST(XmlElementWrite, NamesOfAnyLengthAreWrittenWhole)
{
    // Lengths around 16 cover names shorter than, equal to, one longer than and well past a
    // sixteen-byte block.
    for (const size_t length : {1, 15, 16, 17, 40}) {
        const std::string name(length, 'n');
        XmlElement root(name);
        root.SetAttribute(name + "a", "1");
        root.AddChild(name, "t");
        std::string out;
        root.Serialize(out);
        EXPECT_EQ(out, "<" + name + " " + name + "a=\"1\">\r\n    <" + name + ">t</" + name + ">\r\n</" +
                           name + ">\r\n");
    }
}
