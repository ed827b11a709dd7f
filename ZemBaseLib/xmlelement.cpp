#include "ZemBaseLib/xmlelement.h"

#include "ZemBaseLib/byteblock.h"
#include "ZemBaseLib/smallpieceresource.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <expat.h>
#include <functional>
#include <new>
#include <sanitizer/asan_interface.h>
#include <unordered_set>

namespace {

// Texts and values are read a block at a time up to the end of their room.
static_assert(SmallPieceResource::kStep % ByteBlock::kSize == 0, "a text's room is whole blocks");

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    }
    return true;
}

// Blank, TAB, LF, VT, FF, CR.
bool IsBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The seven German letters: the second byte of their UTF-8 form (the first is C3) and their
// Latin-1 byte.
struct GermanLetter {
    char utf8Second;
    char latin1;
};
constexpr GermanLetter kGermanLetters[] = {
    {'\xB6', '\xF6'}, {'\xA4', '\xE4'}, {'\xBC', '\xFC'}, {'\x96', '\xD6'},
    {'\x84', '\xC4'}, {'\x9C', '\xDC'}, {'\x9F', '\xDF'},
};

// The German letters from the first C3 at out on, UTF-8 to Latin-1; every other byte stays.
// Returns the new size.
size_t FoldUmlautsFrom(char* text, size_t size, size_t out)
{
    for (size_t in = out; in < size; ++in, ++out) {
        char c = text[in];
        if (c == '\xC3' && in + 1 < size) {
            for (const GermanLetter& letter : kGermanLetters) {
                if (text[in + 1] == letter.utf8Second) {
                    c = letter.latin1;
                    ++in;
                    break;
                }
            }
        }
        text[out] = c;
    }
    return out;
}

// Most texts have no C3 at all: one look, in line, and only the others are folded.
inline size_t FoldUmlauts(char* text, size_t size)
{
    const char* first = std::find(text, text + size, '\xC3');
    return first == text + size ? size : FoldUmlautsFrom(text, size, static_cast<size_t>(first - text));
}

// Whether a text has a TAB or a C3: one look a block at a time, as most texts have neither.
// Its room is whole blocks.
bool HasTabOrC3(const PieceList<char>& text)
{
    for (size_t at = 0; at < text.size(); at += ByteBlock::kSize) {
        ByteBlock found = ByteBlock::Load(text.data() + at).Matching<'\t', '\xC3'>(false);
        if (text.size() - at < ByteBlock::kSize)
            found = found.First(text.size() - at);
        if (found.Any())
            return true;
    }
    return false;
}

// Text as an element keeps it, worked on where it lies: trimmed, without TABs and with the
// German letters in Latin-1. Not for an empty text.
void TidyText(PieceList<char>& text)
{
    char* bytes = text.data();
    if (IsBlank(bytes[0]) || IsBlank(bytes[text.size() - 1])) {
        const std::string_view kept = Trim({bytes, text.size()});
        if (kept.data() != bytes && !kept.empty())
            std::memmove(bytes, kept.data(), kept.size());
        text.Truncate(kept.size());
    }
    if (!HasTabOrC3(text))
        return;
    const size_t size = static_cast<size_t>(std::remove(bytes, bytes + text.size(), '\t') - bytes);
    text.Truncate(FoldUmlauts(bytes, size));
}

// Latin-1 read as such comes out of expat as UTF-8 C2 or C3 sequences: back to its bytes.
// Returns the new size.
size_t FoldLatin1(char* text, size_t size)
{
    size_t out = 0;
    for (size_t in = 0; in < size; ++in, ++out) {
        char c = text[in];
        if ((c == '\xC2' || c == '\xC3') && in + 1 < size && (text[in + 1] & 0xC0) == 0x80) {
            c = static_cast<char>((c == '\xC3' ? 0xC0 : 0x80) | (text[in + 1] & 0x3F));
            ++in;
        }
        text[out] = c;
    }
    return out;
}

void FoldLatin1(std::string& text)
{
    text.resize(FoldLatin1(text.data(), text.size()));
}

// Names as elements keep them: the ASCII capitals lowered and every Latin-1 letter as its
// byte. A name cannot carry a character reference, so only raw Latin-1, which the Latin-1
// retry of Parse reads, lets a written name with any of them parse back.
bool IsKeptName(std::string_view name)
{
    return std::none_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c & 0x80) != 0;
    });
}

std::string LoweredAscii(std::string_view name)
{
    std::string lowered(name);
    for (char& c : lowered)
        c = LowerAscii(c);
    return lowered;
}

std::string KeptName(std::string_view name)
{
    std::string kept = LoweredAscii(name);
    FoldLatin1(kept);
    return kept;
}

// The length of the well-formed UTF-8 sequence that starts at text[at], a byte from 0x80 up;
// 0 when none starts there.
size_t Utf8SequenceAt(std::string_view text, size_t at)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong form
        high = lead == 0xED ? 0x9F : 0xBF;  // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (size_t i = at + 2; i < at + length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

// Whether bytes read as UTF-8 come back as themselves: well-formed, and, in a name, without
// the C2 and C3 sequences that a name folds to single Latin-1 bytes.
bool ReadsBackAsUtf8(std::string_view text, bool isName)
{
    for (size_t i = 0; i < text.size();) {
        if (!(text[i] & 0x80)) {
            ++i;
            continue;
        }
        const size_t length = Utf8SequenceAt(text, i);
        if (length == 0 || (isName && length == 2 && static_cast<unsigned char>(text[i]) <= 0xC3))
            return false;
        i += length;
    }
    return true;
}

// The Latin-1 bytes from 0x80 up that the parser takes in a name.
bool IsLatin1NameByte(unsigned char c)
{
    return c < 0x80 || c == 0xAA || c == 0xB5 || c == 0xB7 || c == 0xBA ||
        (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}

std::string IntText(int32_t value)
{
    return std::to_string(value);
}

// Text content: & < > become entities so the output parses back, and CR a character
// reference, which a parser would otherwise read as a line end, LF. Attribute values are
// written inside double quotes: & < " become entities, and TAB, LF and CR character
// references, which a parser would otherwise read back as blanks.
std::string_view Entity(char c)
{
    switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\t': return "&#9;";
    case '\n': return "&#10;";
    case '\r': return "&#13;";
    default: return {};
    }
}

// No entity above is longer.
constexpr size_t kLongestEntity = 6;

// The bytes of one kind of text that are written as their entities.
struct Specials {
    explicit constexpr Specials(std::string_view bytes)
    {
        for (const char c : bytes)
            has[static_cast<unsigned char>(c)] = true;
    }
    // Bytes from 0x80 up pass as they are, but are seen: they decide how a document is declared.
    constexpr Specials& WithHighBytes()
    {
        for (size_t c = 0x80; c < 256; ++c)
            has[c] = true;
        return *this;
    }
    bool has[256] = {};
};
constexpr Specials kTextSpecials = Specials("&<>\r").WithHighBytes();
constexpr Specials kValueSpecials = Specials("&<\"\t\n\r").WithHighBytes();

char* Put(char* cursor, std::string_view text)
{
    std::memcpy(cursor, text.data(), text.size());
    return cursor + text.size();
}

// The lanes of a block that are special in an attribute value, or else in a text.
template <bool IsValue>
ByteBlock SpecialLanes(const ByteBlock& block)
{
    if constexpr (IsValue)
        return block.Matching<'&', '<', '"', '\t', '\n', '\r'>(true);
    else
        return block.Matching<'&', '<', '>', '\r'>(true);
}

// The rest of a text or value from at on, byte by byte, each special byte as its entity.
template <bool IsValue>
[[gnu::noinline]] char* PutEscapedFrom(char* cursor, const PieceList<char>& text, size_t at, bool& sawHighByte)
{
    const Specials& specials = IsValue ? kValueSpecials : kTextSpecials;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (!specials.has[static_cast<unsigned char>(c)]) {
            *cursor++ = c;
        } else if (c & 0x80) {
            sawHighByte = true;
            *cursor++ = c;
        } else {
            cursor = Put(cursor, Entity(c));
        }
    }
    return cursor;
}

// Copies a text or value with each of its special bytes as its entity. Sixteen bytes go at a
// time while none of them is special, as is the rule; from the first block with one on, the
// rest goes byte by byte. A text's room is whole blocks, so its last block is read whole, and
// written whole into the line's spare room.
template <bool IsValue>
char* PutEscaped(char* cursor, const PieceList<char>& text, bool& sawHighByte)
{
    const size_t size = text.size();
    for (size_t at = 0; at < size;) {
        const size_t count = std::min(size - at, ByteBlock::kSize);
        const ByteBlock block = ByteBlock::Load(text.data() + at);
        ByteBlock special = SpecialLanes<IsValue>(block);
        if (count < ByteBlock::kSize)
            special = special.First(count);
        if (special.Any())
            return PutEscapedFrom<IsValue>(cursor, text, at, sawHighByte);
        block.Store(cursor);
        cursor += count;
        at += count;
    }
    return cursor;
}

}  // namespace

// Every name one tree's elements and attributes carry, each kept once: a document names
// thousands of elements with a handful of names, and equal names are then one pointer.
class NameTable {
public:
    using Name = XmlElement::Name;

    const Name& Add(std::string_view name)
    {
        const auto found = names_.find(name);
        return found != names_.end() ? *found : *names_.emplace(name).first;
    }

    const Name* Find(std::string_view name) const
    {
        const auto found = names_.find(name);
        return found != names_.end() ? &*found : nullptr;
    }

private:
    static std::string_view Text(std::string_view name) { return name; }
    static std::string_view Text(const Name& name) { return name.text; }

    struct Hash {
        using is_transparent = void;
        template <class Key>
        size_t operator()(const Key& name) const noexcept
        {
            return std::hash<std::string_view>()(Text(name));
        }
    };
    struct Equal {
        using is_transparent = void;
        template <class A, class B>
        bool operator()(const A& a, const B& b) const noexcept
        {
            return Text(a) == Text(b);
        }
    };
    std::unordered_set<Name, Hash, Equal> names_;
};

// The elements of one tree: made in blocks, and a removed one is emptied and kept for the
// tree's next AddChild, with the room of its text and lists; all of them go with the root,
// as do the names and the room of the texts and lists. An element holds nothing else that
// needs ending but its rare parts, so that a tree goes at the cost of its blocks.
class XmlElement::Arena {
public:
    Arena() = default;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    ~Arena()
    {
        for (const Block& block : blocks_) {
            ASAN_UNPOISON_MEMORY_REGION(block.nodes, block.used * sizeof(XmlElement));
            for (size_t i = 0; i < block.used && withRareParts_ > 0; ++i)
                block.nodes[i].rare_.reset();
            ::operator delete(block.nodes, kLineAlign);
        }
    }

    NameTable& Names() { return names_; }
    SmallPieceResource& Pieces() { return pieces_; }
    // An element of the arena took rare parts: the arena's end looks for them.
    void NoteRareParts() { ++withRareParts_; }
    // The empty name, at hand for each new element.
    const Name* EmptyName() const { return noName_; }

    XmlElement* New(XmlElement* parent)
    {
        XmlElement* node;
        if (!free_.empty()) {
            node = free_.back();
            free_.pop_back();
            ASAN_UNPOISON_MEMORY_REGION(node, sizeof(XmlElement));
        } else {
            if (blocks_.empty() || blocks_.back().used == blocks_.back().size)
                AddBlock();
            Block& block = blocks_.back();
            node = new (&block.nodes[block.used++]) XmlElement(this);
        }
        node->parent_ = parent;
        return node;
    }

    // Takes back node and its whole subtree; a sanitizer build reports any later use.
    void Release(XmlElement* node)
    {
        for (XmlElement* child : node->children_)
            Release(child);
        node->Empty();
        free_.push_back(node);
        ASAN_POISON_MEMORY_REGION(node, sizeof(XmlElement));
    }

private:
    struct Block {
        XmlElement* nodes;
        size_t size;
        size_t used;
    };
    // Blocks start on a cache line, so an element read or written touches as few as it can.
    static constexpr std::align_val_t kLineAlign{64};
    // Small trees stay small; a large one grows in blocks of up to this many elements.
    static constexpr size_t kFirstBlock = 8;
    static constexpr size_t kLargestBlock = 1024;

    void AddBlock()
    {
        const size_t size = blocks_.empty() ? kFirstBlock : std::min(2 * blocks_.back().size, kLargestBlock);
        blocks_.reserve(blocks_.size() + 1);
        void* nodes = ::operator new(size * sizeof(XmlElement), kLineAlign);
        blocks_.push_back({static_cast<XmlElement*>(nodes), size, 0});
    }

    // The elements end in the destructor's body, before the names and pieces they use.
    NameTable names_;
    SmallPieceResource pieces_;
    std::vector<Block> blocks_;
    std::vector<XmlElement*> free_;
    const Name* noName_ = &NoName();
    size_t withRareParts_ = 0;
};

struct XmlElement::Rare {
    std::unique_ptr<Arena> arena;
    std::string lastError;
};

// Made at its first use, so that an element made by another file's static set-up has it.
const XmlElement::Name& XmlElement::NoName()
{
    static const Name none;
    return none;
}

XmlElement::XmlElement() = default;

XmlElement::XmlElement(XmlElement* parent) : parent_(parent) {}

XmlElement::XmlElement(std::string_view name)
{
    name_ = &TreeArena().Names().Add(name);
}

inline XmlElement::XmlElement(Arena* arena) : arena_(arena), name_(arena->EmptyName()) {}

// The arena ends the elements it made; a root's arena goes with the root.
XmlElement::~XmlElement() = default;

// A kept element's room beyond these is given back rather than kept for later.
constexpr size_t kKeptTextRoom = 256;
constexpr size_t kKeptListRoom = 64;

void XmlElement::Empty()
{
    SmallPieceResource& pieces = Pieces();
    children_.Clear();
    RemoveAllAttributes();
    name_ = &NoName();
    text_.Clear();
    rare_.reset();
    parent_ = nullptr;
    if (text_.capacity() > kKeptTextRoom)
        text_.Release(pieces);
    if (children_.capacity() > kKeptListRoom)
        children_.Release(pieces);
    if (attributes_.capacity() > kKeptListRoom)
        attributes_.Release(pieces);
}

XmlElement::Rare& XmlElement::RareParts()
{
    if (!rare_) {
        rare_ = std::make_unique<Rare>();
        if (arena_)
            arena_->NoteRareParts();
    }
    return *rare_;
}

XmlElement::Arena& XmlElement::TreeArena()
{
    if (!arena_) {
        Rare& rare = RareParts();
        rare.arena = std::make_unique<Arena>();
        arena_ = rare.arena.get();
    }
    return *arena_;
}

SmallPieceResource& XmlElement::Pieces()
{
    return (arena_ ? *arena_ : TreeArena()).Pieces();
}

const XmlElement::Name& XmlElement::TreeName(std::string_view name)
{
    NameTable& names = TreeArena().Names();
    return IsKeptName(name) ? names.Add(name) : names.Add(KeptName(name));
}

const XmlElement::Name* XmlElement::KnownName(std::string_view name) const
{
    if (!arena_)
        return nullptr;
    const NameTable& names = arena_->Names();
    if (IsKeptName(name))
        return names.Find(name);
    // A name read as Latin-1 keeps its C2 and C3 bytes: it is found by them too.
    const Name* found = names.Find(LoweredAscii(name));
    return found ? found : names.Find(KeptName(name));
}

// Shared by the expat handlers during one Parse. Character data is gathered raw into the
// open element and tidied once at its end, so pieces split at references or line ends stay
// as written.
struct XmlParseState {
    // Deeper documents are refused: every tree operation recurses once per level.
    static constexpr size_t kMaxDepth = 1000;

    XmlParseState(XML_Parser parser, XmlElement* root, bool latin1)
        : parser(parser), root(root), current(root), pieces(root->Pieces()), latin1(latin1)
    {
    }

    XML_Parser parser;
    XmlElement* root;
    XmlElement* current;
    SmallPieceResource& pieces;
    bool latin1;  // the text is read as Latin-1: expat's UTF-8 goes back to the bytes
    size_t depth = 0;  // elements open
    // Why the parse was stopped here, if it was: kept in place, so that saying it cannot fail.
    char stopped[100] = "";

    // Names met so far as expat gave them, each with the tree's kept name: the elements and
    // attributes of a document repeat a few names, and one found here costs neither folding
    // nor a look in the tree's table. Two ways a set, so two busy names seldom push each
    // other out. A name also notes which names followed it last time, as its first child
    // or attribute and as its next sibling or attribute: a document repeats its shapes as
    // well, and a name so foretold is only compared.
    struct MetName {
        std::string given;
        const XmlElement::Name* kept = nullptr;
        MetName* firstChild = nullptr;
        MetName* nextSibling = nullptr;
        MetName* firstAttribute = nullptr;
        MetName* nextAttribute = nullptr;
    };
    static constexpr size_t kMetSets = 32;
    std::array<MetName, 2 * kMetSets> met;

    // An open element's name, that of its last child so far, and the name foretold for its
    // next child.
    struct Frame {
        MetName* name;
        MetName* lastChild;
        MetName* nextChild;
    };
    std::vector<Frame> frames;

    // The name that was foretold if text is that name, else the name as met before or now.
    MetName* Name(MetName* foretold, const char* text)
    {
        if (foretold && foretold->kept && Equal(foretold->given.c_str(), text))
            return foretold;
        return Find(text);
    }

    // Two names compared byte by byte in line: most differ at their first bytes or are equal,
    // and a name is short.
    static bool Equal(const char* a, const char* b)
    {
        while (*a && *a == *b) {
            ++a;
            ++b;
        }
        return *a == *b;
    }

    MetName* Find(const char* text)
    {
        const size_t size = std::strlen(text);
        // The first and last byte and the length tell a document's few names apart well
        // enough, and cost no pass over the name beyond its length.
        const size_t hash = static_cast<unsigned char>(text[0]) +
                            3 * static_cast<unsigned char>(text[size > 0 ? size - 1 : 0]) + 7 * size;
        MetName* const set = &met[2 * (hash % kMetSets)];
        for (MetName* way = set; way != set + 2; ++way) {
            if (way->kept && Same(way->given, text, size))
                return way;
        }
        return Meet(std::string_view(text, size), set);
    }

    // Names are short and of many lengths: they are compared in two words that may overlap,
    // with no loop whose end the processor would have to guess.
    static bool Same(const std::string& known, const char* text, size_t size)
    {
        if (known.size() != size)
            return false;
        const char* a = known.data();
        if (size > 16)
            return std::memcmp(a, text, size) == 0;
        if (size >= 8)
            return Word<uint64_t>(a) == Word<uint64_t>(text) &&
                   Word<uint64_t>(a + size - 8) == Word<uint64_t>(text + size - 8);
        if (size >= 4)
            return Word<uint32_t>(a) == Word<uint32_t>(text) &&
                   Word<uint32_t>(a + size - 4) == Word<uint32_t>(text + size - 4);
        return size == 0 || (a[0] == text[0] && a[size / 2] == text[size / 2] && a[size - 1] == text[size - 1]);
    }

    template <class Unsigned>
    static Unsigned Word(const char* bytes)
    {
        Unsigned word;
        std::memcpy(&word, bytes, sizeof word);
        return word;
    }

    // A name not met before, or pushed out since: it takes the first way of its set. Out of
    // line, so that the look-up above stays a short call.
    [[gnu::noinline]] MetName* Meet(std::string_view given, MetName* set)
    {
        set[1] = std::move(set[0]);
        set[0] = MetName();
        set[0].given.assign(given);
        if (latin1) {
            // Read as Latin-1, the name is its bytes once folded back; folding it again would
            // take its C2 and C3 sequences for UTF-8.
            std::string bytes = LoweredAscii(given);
            FoldLatin1(bytes);
            set[0].kept = &root->TreeArena().Names().Add(bytes);
        } else {
            set[0].kept = &root->TreeName(given);
        }
        return &set[0];
    }

    // The handlers: no exception may cross expat's frames, so one stops the parse instead.
    static void XMLCALL Start(void* data, const XML_Char* name, const XML_Char** attrs)
    {
        auto* state = static_cast<XmlParseState*>(data);
        try {
            state->Open(name, attrs);
        } catch (const std::exception& e) {
            state->Stop(e.what());
        }
    }

    // A document that says it is ISO-8859-1 is read as its bytes, as the retry reads one.
    static void XMLCALL Declaration(void* data, const XML_Char*, const XML_Char* encoding, int)
    {
        if (encoding && EqualNoCase(encoding, "ISO-8859-1"))
            static_cast<XmlParseState*>(data)->latin1 = true;
    }

    static void XMLCALL End(void* data, const XML_Char*)
    {
        auto* state = static_cast<XmlParseState*>(data);
        if (!state->stopped[0])
            state->CloseElement();
    }

    static void XMLCALL Characters(void* data, const XML_Char* chars, int length)
    {
        auto* state = static_cast<XmlParseState*>(data);
        try {
            state->Gather(std::string_view(chars, static_cast<size_t>(length)));
        } catch (const std::exception& e) {
            state->Stop(e.what());
        }
    }

    void Stop(const char* reason) noexcept
    {
        std::snprintf(stopped, sizeof stopped, "%s", reason);
        XML_StopParser(parser, XML_FALSE);
    }

    void Open(const XML_Char* name, const XML_Char** attrs)
    {
        if (depth >= kMaxDepth) {
            Stop("elements nested too deeply");
            return;
        }
        Frame* parent = frames.empty() ? nullptr : &frames.back();
        MetName* met = Name(parent ? parent->nextChild : nullptr, name);
        if (parent) {
            (parent->lastChild ? parent->lastChild->nextSibling : parent->name->firstChild) = met;
            parent->lastChild = met;
            parent->nextChild = met->nextSibling;
        }
        frames.push_back({met, nullptr, met->firstChild});
        ++depth;
        XmlElement* element = current;
        if (!element->name_->text.empty()) {
            element = element->NewChild();
            current = element;
        }
        element->name_ = met->kept;
        size_t count = 0;
        while (attrs[count])
            count += 2;
        if (count == 0)
            return;
        element->attributes_.Reserve(count / 2, pieces);
        MetName* lastKey = nullptr;
        for (size_t i = 0; i < count; i += 2) {
            MetName*& next = lastKey ? lastKey->nextAttribute : met->firstAttribute;
            lastKey = next = Name(next, attrs[i]);
            const XmlElement::Name* key = lastKey->kept;
            // Names that differ only in case are one attribute here: the last value wins.
            XmlElement::Attribute* attr = element->FindAttribute(key);
            if (!attr)
                attr = &element->attributes_.Append({key, {}}, pieces);
            PieceList<char>& value = attr->value;
            value.Assign(attrs[i + 1], std::strlen(attrs[i + 1]), pieces);
            if (latin1)
                value.Truncate(FoldLatin1(value.data(), value.size()));
            value.Truncate(FoldUmlauts(value.data(), value.size()));
        }
    }

    void Gather(std::string_view piece)
    {
        PieceList<char>& text = current->text_;
        // Blanks ahead of the first other character go at the end anyway; leaving them out
        // keeps the line breaks and indents between elements out of their parents.
        if (depth == 0 || (text.empty() && std::all_of(piece.begin(), piece.end(), [](char c) { return IsBlank(c); })))
            return;
        text.Extend(piece.data(), piece.size(), pieces);
    }

    void CloseElement()
    {
        --depth;
        if (!frames.empty())
            frames.pop_back();
        PieceList<char>& text = current->text_;
        if (latin1)
            text.Truncate(FoldLatin1(text.data(), text.size()));
        if (!text.empty())
            TidyText(text);
        if (current != root)
            current = current->GetParent();
    }

    // After a failure the open elements keep the text gathered so far.
    void CloseOpenElements()
    {
        while (depth > 0)
            CloseElement();
    }
};

const std::string& XmlElement::GetLastError() const
{
    static const std::string kNone;
    return rare_ ? rare_->lastError : kNone;
}

void XmlElement::SetName(std::string_view name)
{
    name_ = &TreeName(name);
}

void XmlElement::SetText(std::string_view text)
{
    text_.Assign(text.data(), text.size(), Pieces());
    if (!text_.empty())
        TidyText(text_);
}

XmlElement::Attribute* XmlElement::FindAttribute(const Name* name)
{
    for (Attribute& attr : attributes_) {
        if (attr.name == name)
            return &attr;
    }
    return nullptr;
}

const XmlElement::Attribute* XmlElement::FindAttribute(const Name* name) const
{
    return const_cast<XmlElement*>(this)->FindAttribute(name);
}

void XmlElement::SetAttribute(std::string_view name, std::string_view value)
{
    const Name* key = &TreeName(name);
    SmallPieceResource& pieces = Pieces();
    Attribute* attr = FindAttribute(key);
    if (!attr)
        attr = &attributes_.Append({key, {}}, pieces);
    attr->value.Assign(value.data(), value.size(), pieces);
    attr->value.Truncate(FoldUmlauts(attr->value.data(), attr->value.size()));
}

void XmlElement::SetAttributeInt(std::string_view name, int32_t value)
{
    SetAttribute(name, IntText(value));
}

bool XmlElement::GetAttribute(std::string_view name, std::string& value) const
{
    value.clear();
    const Attribute* attr = FindAttribute(KnownName(name));
    if (!attr)
        return false;
    value = attr->Value();
    return true;
}

bool XmlElement::GetAttributeInt(std::string_view name, int32_t& value) const
{
    value = -1;
    std::string text;
    if (!GetAttribute(name, text))
        return false;
    value = static_cast<int32_t>(std::atol(text.c_str()));
    return true;
}

void XmlElement::RemoveAttribute(std::string_view name)
{
    const Name* key = KnownName(name);
    for (Attribute* attr = attributes_.begin(); attr != attributes_.end();) {
        if (attr->name == key) {
            attr->value.Release(Pieces());
            attributes_.Erase(attr);
        } else {
            ++attr;
        }
    }
}

void XmlElement::RemoveAllAttributes()
{
    if (attributes_.empty())
        return;
    SmallPieceResource& pieces = Pieces();
    for (Attribute& attr : attributes_)
        attr.value.Release(pieces);
    attributes_.Clear();
}

void XmlElement::Reset(std::string_view name, std::string_view text)
{
    RemoveAllChildren();
    RemoveAllAttributes();
    SetName(name);
    SetText(text);
}

void XmlElement::Clear()
{
    RemoveAllChildren();
    RemoveAllAttributes();
}

uint16_t XmlElement::CountChildren(std::string_view name) const
{
    if (name.empty())
        return static_cast<uint16_t>(children_.size());
    uint16_t count = 0;
    for (const auto& child : children_) {
        if (EqualNoCase(child->name_->text, name))
            ++count;
    }
    return count;
}

XmlElement* XmlElement::GetChild(uint16_t index) const
{
    return index < children_.size() ? children_[index] : nullptr;
}

int XmlElement::FindChildIndex(std::string_view name, int start) const
{
    for (size_t i = start < 0 ? 0 : static_cast<size_t>(start); i < children_.size(); ++i) {
        if (EqualNoCase(children_[i]->name_->text, name))
            return static_cast<int>(i);
    }
    return -1;
}

XmlElement* XmlElement::FindChild(std::string_view name) const
{
    const int index = FindChildIndex(name);
    return index < 0 ? nullptr : children_[static_cast<size_t>(index)];
}

XmlElement* XmlElement::FindChild(std::string_view name, bool) const
{
    return FindChild(name);
}

XmlElement* XmlElement::FindNthChild(std::string_view name, uint16_t n) const
{
    if (n == 0)
        return nullptr;
    for (const auto& child : children_) {
        if (EqualNoCase(child->name_->text, name) && --n == 0)
            return child;
    }
    return nullptr;
}

int XmlElement::FindChildIndexByAttr(std::string_view name, const std::vector<AttrPair>& pairs,
                                     int start) const
{
    for (int index = FindChildIndex(name, start); index >= 0;
         index = FindChildIndex(name, index + 1)) {
        const XmlElement& child = *children_[static_cast<size_t>(index)];
        bool all = true;
        for (const auto& [attrName, wanted] : pairs) {
            const Attribute* attr = child.FindAttribute(KnownName(attrName));
            if (!attr || !EqualNoCase(attr->Value(), wanted)) {
                all = false;
                break;
            }
        }
        if (all)
            return index;
    }
    return -1;
}

int XmlElement::FindChildIndexByAttr(std::string_view name, std::string_view attrName,
                                     int32_t value) const
{
    return FindChildIndexByAttr(name, {{std::string(attrName), IntText(value)}}, 0);
}

XmlElement* XmlElement::FindChildByAttr(std::string_view name, const std::vector<AttrPair>& pairs,
                                        int start) const
{
    const int index = FindChildIndexByAttr(name, pairs, start);
    return index < 0 ? nullptr : children_[static_cast<size_t>(index)];
}

XmlElement* XmlElement::NewChild()
{
    Arena& arena = arena_ ? *arena_ : TreeArena();
    if (children_.empty())
        children_.Reserve(kChildBlock, arena.Pieces());
    XmlElement* child = arena.New(this);
    children_.Append(child, arena.Pieces());
    return child;
}

XmlElement* XmlElement::AddChild(std::string_view name, std::string_view text)
{
    XmlElement* child = NewChild();
    child->SetName(name);
    child->SetText(text);
    return child;
}

void XmlElement::RemoveChild(XmlElement* child)
{
    XmlElement** found = std::find(children_.begin(), children_.end(), child);
    if (found == children_.end())
        return;
    children_.Erase(found);
    arena_->Release(child);
}

void XmlElement::RemoveAllChildren()
{
    for (XmlElement* child : children_)
        arena_->Release(child);
    children_.Clear();
}

bool XmlElement::SetChildText(std::string_view name, std::string_view text)
{
    if (XmlElement* child = FindChild(name))
        child->SetText(text);
    else
        AddChild(name, text);
    return true;
}

bool XmlElement::SetChildTextInt(std::string_view name, int32_t value)
{
    return SetChildText(name, IntText(value));
}

std::string XmlElement::GetChildText(std::string_view name) const
{
    const XmlElement* child = FindChild(name);
    return child ? std::string(child->GetText()) : std::string();
}

bool XmlElement::SetChildAttribute(std::string_view childName, std::string_view attrName,
                                   std::string_view value)
{
    XmlElement* child = FindChild(childName);
    if (!child)
        child = AddChild(childName, {});
    child->SetAttribute(attrName, value);
    return true;
}

bool XmlElement::SetChildAttributeInt(std::string_view childName, std::string_view attrName,
                                      int32_t value)
{
    return SetChildAttribute(childName, attrName, IntText(value));
}

std::string XmlElement::GetChildAttribute(std::string_view childName,
                                          std::string_view attrName) const
{
    std::string value;
    if (const XmlElement* child = FindChild(childName))
        child->GetAttribute(attrName, value);
    return value;
}

bool XmlElement::CopyFrom(const XmlElement* source, bool)
{
    if (!source) {
        Reset("undefined", {});
        return false;
    }
    std::string text;
    source->Serialize(text, 0);
    // Callers take a copy as made: what did not parse back is simply missing.
    Parse(text, true);
    return true;
}

bool XmlElement::CopyChildTo(XmlElement* destination, std::string_view childName) const
{
    if (!destination)
        return false;
    destination->Reset({}, {});
    const XmlElement* child = FindChild(childName);
    if (!child)
        return false;
    destination->CopyFrom(child);
    return true;
}

XmlElement* XmlElement::AddChildCopy(std::string_view name, const XmlElement* source)
{
    XmlElement* child = AddChild(name, {});
    child->CopyFrom(source);
    child->SetName(name);
    return child;
}

bool XmlElement::AddChildAndCopyTo(XmlElement* destination, std::string_view name,
                                   std::string_view text)
{
    XmlElement* child = AddChild(name, text);
    if (destination)
        destination->CopyFrom(child);
    return true;
}

XmlElement* XmlElement::SetChildCopy(const XmlElement* source, bool)
{
    if (!source || source->name_->text.empty())
        return nullptr;
    XmlElement* child = FindChild(source->name_->text);
    if (!child)
        child = AddChild(source->name_->text, {});
    child->CopyFrom(source);
    return child;
}

bool XmlElement::AddChildTree(const XmlElement* source, bool recursive)
{
    if (!source || source->name_->text.empty())
        return false;
    XmlElement* child = AddChild(source->name_->text, source->GetText());
    for (const Attribute& attr : source->attributes_)
        child->SetAttribute(attr.name->text, attr.Value());
    if (!recursive)
        return true;
    for (const auto& grandChild : source->children_) {
        if (!child->AddChildTree(grandChild, true))
            return false;
    }
    return true;
}

bool XmlElement::Parse(const std::string& text, bool retry)
{
    return Parse(text, retry ? ReadAs::Utf8ThenLatin1 : ReadAs::Utf8);
}

bool XmlElement::Parse(const std::string& text, ReadAs readAs)
{
    Reset({}, {});
    const bool latin1 = readAs == ReadAs::Latin1;
    XML_Parser parser = XML_ParserCreate(latin1 ? "ISO-8859-1" : nullptr);
    if (!parser) {
        RareParts().lastError = "out of memory";
        return false;
    }
    XmlParseState state(parser, this, latin1);
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, &XmlParseState::Start, &XmlParseState::End);
    XML_SetCharacterDataHandler(parser, &XmlParseState::Characters);
    XML_SetXmlDeclHandler(parser, &XmlParseState::Declaration);

    const bool ok = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) != XML_STATUS_ERROR;
    if (!ok) {
        char message[256];
        std::snprintf(message, sizeof message, "%s at line %d",
                      state.stopped[0] ? state.stopped : XML_ErrorString(XML_GetErrorCode(parser)),
                      static_cast<int>(XML_GetCurrentLineNumber(parser)));
        RareParts().lastError = message;
    }
    state.CloseOpenElements();
    XML_ParserFree(parser);
    if (ok || readAs != ReadAs::Utf8ThenLatin1)
        return ok;
    return Parse(text, ReadAs::Latin1);
}

// Writes a tree as indented lines that end in CR LF. Room for a line is made once, so its
// many small pieces are plain copies behind a cursor, not appends that each check the string.
class XmlWriter {
public:
    // Each level is indented by perLevel times the blank.
    XmlWriter(std::string& out, char blank, size_t perLevel)
        : out_(out), used_(out.data() + out.size()), end_(used_), perLevel_(perLevel)
    {
        std::memset(blanks_, blank, sizeof blanks_);
    }
    XmlWriter(const XmlWriter&) = delete;
    XmlWriter& operator=(const XmlWriter&) = delete;
    ~XmlWriter() { out_.resize(static_cast<size_t>(used_ - out_.data())); }

    // Whether a name, text or value written so far has a byte from 0x80 up.
    bool SawHighByte() const { return sawHighByte_; }

    void Write(const XmlElement& element, int depth)
    {
        if (element.children_.empty())
            WriteLine(element, depth);
        else
            WriteWithChildren(element, depth);
    }

private:
    // Most elements have no children: they are written in line, in the loop over their
    // parent's children, rather than by a call each.
    void WriteWithChildren(const XmlElement& element, int depth)
    {
        const size_t indent = WriteStart(element, depth);
        char* cursor = Put(used_, ">\r\n");
        if (!element.text_.empty()) {
            cursor = Indent(cursor, indent);
            cursor = Put(cursor, "   ");
            cursor = PutEscaped<false>(cursor, element.text_, sawHighByte_);
            cursor = Put(cursor, "\r\n");
        }
        Done(cursor);
        // A tree is larger than the processor's near caches: the next child is asked for while
        // this one is written, which for most children takes longer than the wait.
        const XmlElement* const* children = element.children_.data();
        const size_t count = element.children_.size();
        for (size_t i = 0; i < count; ++i) {
            if (i + 1 < count)
                __builtin_prefetch(children[i + 1]);
            const XmlElement* child = children[i];
            if (child->children_.empty())
                WriteLine(*child, depth + 1);
            else
                WriteWithChildren(*child, depth + 1);
        }
        const XmlElement::Name& name = *element.name_;
        cursor = Room(indent + name.text.size() + kSpare);
        cursor = Indent(cursor, indent);
        Done(CloseTag(cursor, name));
    }

    // An element without children: one line.
    [[gnu::always_inline]] void WriteLine(const XmlElement& element, int depth)
    {
        WriteStart(element, depth);
        char* cursor = used_;
        if (element.text_.empty()) {
            cursor = Put(cursor, " />\r\n");
        } else {
            *cursor++ = '>';
            cursor = PutEscaped<false>(cursor, element.text_, sawHighByte_);
            cursor = CloseTag(cursor, *element.name_);
        }
        Done(cursor);
    }

    // Makes room for the element's line, and writes its indent, name and attributes; returns
    // the indent.
    [[gnu::always_inline]] size_t WriteStart(const XmlElement& element, int depth)
    {
        const XmlElement::Name& name = *element.name_;
        const size_t indent = perLevel_ * static_cast<size_t>(std::max(depth, 0));
        size_t room = 2 * indent + 2 * name.text.size() + 5 * element.text_.size() + kSpare;
        bool highBytes = name.highBytes;
        for (const XmlElement::Attribute& attr : element.attributes_) {
            room += attr.name->text.size() + kLongestEntity * attr.value.size() + 4;
            highBytes |= attr.name->highBytes;
        }
        sawHighByte_ |= highBytes;
        char* cursor = Room(room);
        cursor = Indent(cursor, indent);
        *cursor++ = '<';
        cursor = PutName(cursor, name);
        for (const XmlElement::Attribute& attr : element.attributes_) {
            *cursor++ = ' ';
            cursor = PutName(cursor, *attr.name);
            cursor = Put(cursor, "=\"");
            cursor = PutEscaped<true>(cursor, attr.value, sawHighByte_);
            *cursor++ = '"';
        }
        Done(cursor);
        return indent;
    }

    static constexpr size_t kBlankRun = 16;
    // A line's room beyond its longest form: indents and names may write a few bytes more.
    static constexpr size_t kSpare = 32;
    // The string grows with what it holds, in steps of at most this many bytes beyond a line.
    static constexpr size_t kLargestStep = 64 * 1024;

    // A cursor with room for n bytes; Done takes the cursor past the last byte written.
    char* Room(size_t n)
    {
        if (static_cast<size_t>(end_ - used_) < n)
            Grow(n);
        return used_;
    }

    [[gnu::noinline]] void Grow(size_t n)
    {
        const size_t used = static_cast<size_t>(used_ - out_.data());
        out_.resize(used + n + std::min(used, kLargestStep));
        used_ = out_.data() + used;
        end_ = out_.data() + out_.size();
    }

    void Done(char* end) { used_ = end; }

    // A run of blanks at a time, which may write past the indent into the line's spare room.
    char* Indent(char* cursor, size_t indent) const
    {
        std::memcpy(cursor, blanks_, kBlankRun);
        for (size_t done = kBlankRun; done < indent; done += kBlankRun)
            std::memcpy(cursor + done, blanks_, kBlankRun);
        return cursor + indent;
    }

    // A short name goes as its whole padded copy: what lies past the name is written over
    // next, or falls in the line's spare room.
    static char* PutName(char* cursor, const XmlElement::Name& name)
    {
        if (name.text.size() > XmlElement::Name::kPadded)
            return Put(cursor, name.text);
        std::memcpy(cursor, name.padded, XmlElement::Name::kPadded);
        return cursor + name.text.size();
    }

    static char* CloseTag(char* cursor, const XmlElement::Name& name)
    {
        cursor = Put(cursor, "</");
        cursor = PutName(cursor, name);
        return Put(cursor, ">\r\n");
    }

    std::string& out_;
    char* used_;  // out_ from here on is room not yet written
    char* end_;   // the end of out_
    bool sawHighByte_ = false;
    size_t perLevel_;
    char blanks_[kBlankRun];
};

// A tree holds 8-bit text. Written as it is, a parse reads it as UTF-8, or, where that fails,
// as Latin-1 with the retry. Where the UTF-8 reading would give other bytes (a name with a C3
// sequence that was read as Latin-1), or a reader without the retry would fail, the document
// says that it is ISO-8859-1. A name with a character past Latin-1 can only be UTF-8: then the
// single Latin-1 bytes go as the UTF-8 that a parse folds back to them.
XmlElement::ByteForm XmlElement::WrittenForm() const
{
    bool utf8 = true;
    bool latin1Names = true;
    const auto note = [&](std::string_view text, bool isName) {
        utf8 = utf8 && ReadsBackAsUtf8(text, isName);
        if (isName) {
            latin1Names = latin1Names && std::all_of(text.begin(), text.end(), [](char c) {
                return IsLatin1NameByte(static_cast<unsigned char>(c));
            });
        }
    };
    std::vector<const XmlElement*> open{this};
    while (!open.empty()) {
        const XmlElement* element = open.back();
        open.pop_back();
        note(element->name_->text, true);
        note(element->GetText(), false);
        for (const Attribute& attr : element->attributes_) {
            note(attr.name->text, true);
            note(attr.Value(), false);
        }
        open.insert(open.end(), element->children_.begin(), element->children_.end());
    }
    if (utf8)
        return ByteForm::AsTheyAre;
    return latin1Names ? ByteForm::Latin1 : ByteForm::Utf8Folded;
}

namespace {

// Bytes as UTF-8 that a parse folds back to them: whole UTF-8 sequences stay (in a name not
// those of C2 and C3, which a name folds), every other byte goes as its Latin-1 character.
std::string FoldableUtf8(std::string_view bytes, bool isName)
{
    std::string out;
    out.reserve(2 * bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        const size_t length = byte < 0x80 ? 1 : Utf8SequenceAt(bytes, i);
        if (length > 0 && !(isName && length == 2 && byte <= 0xC3)) {
            out.append(bytes.substr(i, length));
            i += length;
            continue;
        }
        out += static_cast<char>(0xC0 | (byte >> 6));
        out += static_cast<char>(0x80 | (byte & 0x3F));
        ++i;
    }
    return out;
}

}  // namespace

void XmlElement::CopyAsFoldableUtf8(XmlElement& copy) const
{
    NameTable& names = copy.TreeArena().Names();
    copy.name_ = &names.Add(FoldableUtf8(name_->text, true));
    SmallPieceResource& pieces = copy.Pieces();
    const std::string text = FoldableUtf8(GetText(), false);
    copy.text_.Assign(text.data(), text.size(), pieces);
    for (const Attribute& attr : attributes_) {
        const std::string value = FoldableUtf8(attr.Value(), false);
        Attribute& added = copy.attributes_.Append({&names.Add(FoldableUtf8(attr.name->text, true)), {}}, pieces);
        added.value.Assign(value.data(), value.size(), pieces);
    }
    for (const XmlElement* child : children_)
        child->CopyAsFoldableUtf8(*copy.NewChild());
}

void XmlElement::Write(std::string& out, char blank, size_t perLevel, int depth) const
{
    const size_t start = out.size();
    bool sawHighByte = false;
    {
        XmlWriter writer(out, blank, perLevel);
        writer.Write(*this, depth);
        sawHighByte = writer.SawHighByte();
    }
    // Only a whole document says how it is encoded.
    if (depth != 0 || !sawHighByte)
        return;
    switch (WrittenForm()) {
    case ByteForm::AsTheyAre:
        break;
    case ByteForm::Latin1:
        out.insert(start, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n");
        break;
    case ByteForm::Utf8Folded: {
        XmlElement copy;
        CopyAsFoldableUtf8(copy);
        out.resize(start);
        XmlWriter(out, blank, perLevel).Write(copy, depth);
        break;
    }
    }
}

void XmlElement::Serialize(std::string& out, int depth) const
{
    if (depth == 0)
        out.clear();
    Write(out, ' ', 4, depth);
}

void XmlElement::WriteToFile(int depth, std::FILE* file) const
{
    if (!file)
        return;
    std::string text;
    Write(text, '\t', 1, depth);
    std::fwrite(text.data(), 1, text.size(), file);
}
