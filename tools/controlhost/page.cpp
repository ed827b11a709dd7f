/*
 * Reads a page file and extracts its `<object>` elements with their `<param>` values, its
 * `<title>` and its `<script>` texts. LoadPage reads the file through ReadWhole and hands the text
 * to ParsePage. ParsePage finds tags in a lower-cased copy and takes names, values and bodies from
 * the original at the same positions, which works because Lower keeps every character's place. A
 * script with src is read from disk, relative to the page's folder. Any failure yields no page and
 * an error of the form "path:line: why".
 */
#include "tools/controlhost/page.h"

#include "base/paths.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zem {

namespace {

// Far more than any page or script of the call viewer.
constexpr off_t kLargestFile = 16 << 20;

// False with why in reason: a FIFO, a device or a folder is no page, nor is a file that
// would take all memory.
bool ReadWhole(const std::string& path, std::string* text, std::string* reason = nullptr)
{
    // Not blocking: opening a FIFO without a writer would wait for ever.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // A failed open leaves reason untouched, so the caller's message then has no cause appended.
    if (fd < 0)
        return false;
    struct stat st {};
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // The size is checked before the buffer is allocated; 16 << 20 bytes is 16 MiB.
    if (!regular || st.st_size > kLargestFile) {
        close(fd);
        if (reason)
            *reason = regular ? " (larger than a page can be)" : " (not a regular file)";
        return false;
    }
    // The buffer is sized from fstat; if the file yields fewer bytes, the text is cut to what
    // arrived and is still returned as read.
    std::string bytes(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
        // A read interrupted by a signal is retried rather than taken for the end.
        if (n < 0 && errno == EINTR)
            continue;
        // Zero is end of file; any other error also ends the loop and keeps the bytes read so far.
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    bytes.resize(got);
    *text = std::move(bytes);
    return true;
}

int LineAt(const std::string& text, size_t pos)
{
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(pos), '\n'));
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The attributes of a start tag's inside ("object id=a width='3'"), names lower-cased.
std::map<std::string, std::string> Attributes(const std::string& tag)
{
    std::map<std::string, std::string> attributes;
    size_t pos = 0;
    // For "object id=a width='3'" this leaves pos on the space after "object".
    while (pos < tag.size() && !std::isspace(static_cast<unsigned char>(tag[pos])))
        ++pos;  // the element name
    while (pos < tag.size()) {
        // Slashes between attributes are skipped, so "param name='a'/" yields only name.
        while (pos < tag.size() && (std::isspace(static_cast<unsigned char>(tag[pos])) || tag[pos] == '/'))
            ++pos;
        const size_t nameStart = pos;
        while (pos < tag.size() && tag[pos] != '=' && !std::isspace(static_cast<unsigned char>(tag[pos])))
            ++pos;
        const std::string name = Lower(tag.substr(nameStart, pos - nameStart));
        // Whitespace is allowed on both sides of '='.
        while (pos < tag.size() && std::isspace(static_cast<unsigned char>(tag[pos])))
            ++pos;
        std::string value;
        if (pos < tag.size() && tag[pos] == '=') {
            ++pos;
            while (pos < tag.size() && std::isspace(static_cast<unsigned char>(tag[pos])))
                ++pos;
            if (pos < tag.size() && (tag[pos] == '"' || tag[pos] == '\'')) {
                const char quote = tag[pos++];
                // An unclosed quote takes the rest of the tag; pos then passes the end, which ends
                // the loop.
                const size_t end = std::min(tag.find(quote, pos), tag.size());
                value = tag.substr(pos, end - pos);
                pos = end + 1;
            } else {
                // An unquoted value runs to the next whitespace.
                const size_t start = pos;
                while (pos < tag.size() && !std::isspace(static_cast<unsigned char>(tag[pos])))
                    ++pos;
                value = tag.substr(start, pos - start);
            }
        }
        // An attribute with no '=' is kept with an empty value; a repeated name keeps its last
        // value.
        if (!name.empty())
            attributes[name] = value;
    }
    return attributes;
}

// "clsid:XXXXXXXX-..." (braces optional) becomes "{XXXXXXXX-...}"; a ProgID stays.
std::string ClassOf(const std::map<std::string, std::string>& attributes)
{
    auto found = attributes.find("classid");
    if (found == attributes.end())
        found = attributes.find("progid");
    if (found == attributes.end())
        return {};
    std::string value = found->second;
    // classid is preferred over progid, and the prefix is matched in any case: "CLSID:AB-CD"
    // becomes "{AB-CD}".
    if (strncasecmp(value.c_str(), "clsid:", 6) == 0) {
        value = value.substr(6);
        if (value.empty() || value.front() != '{')
            value = "{" + value + "}";
    }
    return value;
}

int Pixels(const std::map<std::string, std::string>& attributes, const char* name, int fallback)
{
    auto found = attributes.find(name);
    if (found == attributes.end())
        return fallback;
    const int value = std::atoi(found->second.c_str());
    // A missing, zero, negative or non-numeric value gives the fallback; atoi reads "80px" as 80.
    return value > 0 ? value : fallback;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    // With no slash the folder is "."; "/a.html" gives "", so a script "x.js" becomes "/x.js".
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

// Only lines whose first non-blank characters open or close an HTML comment are blanked. They
// become spaces, with '\r' and '\n' kept, so the script keeps its length and line numbers for
// error positions.
std::string BlankHtmlCommentLines(std::string text)
{
    size_t start = 0;
    // Using <= also visits a last line with no newline; start then becomes size + 1, which ends
    // the loop.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        size_t first = start;
        while (first < end && (text[first] == ' ' || text[first] == '\t'))
            ++first;
        if (text.compare(first, 4, "<!--") == 0 || text.compare(first, 3, "-->") == 0) {
            for (size_t i = first; i < end; ++i) {
                if (text[i] != '\r')
                    text[i] = ' ';
            }
        }
        start = end + 1;
    }
    return text;
}

namespace {

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

std::optional<Page> ParsePage(const std::string& path, const std::string& text, std::string* error)
{
    Page page;
    page.path = path;
    // Searching the lower-cased copy lets tag names and "</script" match in any case.
    const std::string lower = Lower(text);
    bool inObject = false;
    size_t pos = 0;
    while ((pos = lower.find('<', pos)) != std::string::npos) {
        // A comment is skipped whole; an unclosed one skips to the end of the text.
        if (lower.compare(pos, 4, "<!--") == 0) {
            const size_t end = lower.find("-->", pos + 4);
            pos = end == std::string::npos ? lower.size() : end + 3;
            continue;
        }
        const size_t close = lower.find('>', pos);
        // An unclosed '<' ends parsing, keeping what was found before it.
        if (close == std::string::npos)
            break;
        const std::string tag = text.substr(pos + 1, close - pos - 1);
        const bool closing = !tag.empty() && tag[0] == '/';
        // The name ends at whitespace or '/': "<br/>" gives "br", "</Object >" gives "/object".
        const std::string name = (closing ? "/" : "") + Lower(tag.substr(closing, tag.find_first_of(" \t\r\n/", closing) - closing));
        const int line = LineAt(text, pos);
        if (name == "object") {
            const auto attributes = Attributes(tag);
            PageObject object;
            object.id = attributes.count("id") ? attributes.at("id") : std::string();
            object.classId = ClassOf(attributes);
            object.width = Pixels(attributes, "width", 0);
            object.height = Pixels(attributes, "height", 0);
            object.line = line;
            // An object with neither classid nor progid rejects the whole page.
            if (object.classId.empty()) {
                if (error)
                    *error = path + ":" + std::to_string(line) + ": an <object> without classid";
                return std::nullopt;
            }
            page.objects.push_back(object);
            inObject = true;
        } else if (name == "title") {
            // The title runs to "</title" or the end of the text; scanning then resumes inside it,
            // so tags within a title are still seen.
            const size_t end = lower.find("</title", close);
            page.title = Trimmed(text.substr(close + 1, (end == std::string::npos ? text.size() : end) - close - 1));
        } else if (name == "/object") {  // params after it belong to no object
            inObject = false;
        } else if (name == "param" && inObject) {
            const auto attributes = Attributes(tag);
            if (const auto found = attributes.find("name"); found != attributes.end() && !found->second.empty())
                page.objects.back().params.emplace_back(found->second,
                                                        attributes.count("value") ? attributes.at("value") : "");
        } else if (name == "script") {
            const auto attributes = Attributes(tag);
            const size_t end = lower.find("</script", close);
            const size_t bodyEnd = end == std::string::npos ? text.size() : end;
            PageScript script;
            if (auto src = attributes.find("src"); src != attributes.end()) {
                // A relative src goes through MapPath below the page's folder; one starting with
                // '/' is used as written.
                script.fileName = FolderOf(path) + "/" + MapPath(src->second);
                if (!src->second.empty() && src->second[0] == '/')
                    script.fileName = src->second;
                // An unreadable src fails the whole page; with src, any inline body is ignored.
                if (!ReadWhole(script.fileName, &script.text)) {
                    if (error)
                        *error = path + ":" + std::to_string(line) + ": cannot read the script \"" +
                                 src->second + "\"";
                    return std::nullopt;
                }
            } else {
                script.fileName = path;
                script.text = text.substr(close + 1, bodyEnd - close - 1);
                // firstLine is the line of the first character after '>', so errors inside the
                // script name page lines.
                script.firstLine = LineAt(text, close + 1);
            }
            script.text = BlankHtmlCommentLines(std::move(script.text));
            page.scripts.push_back(std::move(script));
            // Jumping to the closing tag keeps any '<' inside the script from being taken for a
            // tag.
            pos = bodyEnd;
            continue;
        }
        pos = close + 1;
    }
    return page;
}

std::optional<Page> LoadPage(const std::string& path, std::string* error)
{
    std::string text;
    std::string reason;
    // The mapped path is used both to read the file and as page.path, so script srcs resolve
    // against the mapped folder, while the message shows the path as given.
    if (!ReadWhole(MapPath(path), &text, &reason)) {
        if (error)
            *error = "cannot read the page \"" + path + "\"" + reason;
        return std::nullopt;
    }
    return ParsePage(MapPath(path), text, error);
}

}  // namespace zem
