#include "http/url.h"

#include <gtest/gtest.h>

namespace zem {
namespace {

using namespace std::string_literals;

struct UrlCase {
    std::string text;
    std::optional<Url> expected;
};

TEST(ParseUrl, SplitsHttpAndHttpsAddressesAndRefusesTheRest)
{
    const UrlCase cases[] = {
        {"http://example.com/rec/a.wav", Url{UrlScheme::Http, "example.com", 80, "/rec/a.wav"}},
        {"https://example.com/a.wav", Url{UrlScheme::Https, "example.com", 443, "/a.wav"}},
        {"HTTP://example.com:8080/a.wav", Url{UrlScheme::Http, "example.com", 8080, "/a.wav"}},
        {"hTTpS://127.0.0.1:4433", Url{UrlScheme::Https, "127.0.0.1", 4433, "/"}},
        {"http://Example.COM/A.wav", Url{UrlScheme::Http, "Example.COM", 80, "/A.wav"}},
        {"http://example.com", Url{UrlScheme::Http, "example.com", 80, "/"}},
        {"http://example.com/get?id=7&x=%20y#part",
            Url{UrlScheme::Http, "example.com", 80, "/get?id=7&x=%20y"}},
        {"http://[::1]:81/x", Url{UrlScheme::Http, "[::1]", 81, "/x"}},
        {"http://user:secret@example.com/x", Url{UrlScheme::Http, "example.com", 80, "/x"}},
        {"ftp://example.com/a.wav", std::nullopt},
        {"file:///tmp/a.wav", std::nullopt},
        {"C:\\temp\\a.wav", std::nullopt},
        {"/tmp/a.wav", std::nullopt},
        {"example.com/a.wav", std::nullopt},
        {"http://", std::nullopt},
        {"http:///a.wav", std::nullopt},
        {"http:/a.wav", std::nullopt},
        {"http:a.wav", std::nullopt},
        {"http://example.com/a b.wav", std::nullopt},
        {"http://example.com:65536/", std::nullopt},
        {"http://example.com:0/", std::nullopt},
        {"http://example.com:port/", std::nullopt},
        {"http://example.com/a\0b.wav"s, std::nullopt},
        {"", std::nullopt},
        // A host is decoded once; what would read as another host when written is refused.
        {"http://127.0.0.%31/x", Url{UrlScheme::Http, "127.0.0.1", 80, "/x"}},
        {"http://127.0.0.%2531:8080/x", std::nullopt},
        {"http://%7F/", std::nullopt},
        {"http://a%40b/x", std::nullopt},
        {"http://a%2Fb/x", std::nullopt},
        {"http://[fe80::1%25eth0]/x", std::nullopt},
    };
    for (const UrlCase& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<Url> url = ParseUrl(c.text);
        ASSERT_EQ(url.has_value(), c.expected.has_value());
        if (url) {
            EXPECT_EQ(url->scheme, c.expected->scheme);
            EXPECT_EQ(url->host, c.expected->host);
            EXPECT_EQ(url->port, c.expected->port);
            EXPECT_EQ(url->path, c.expected->path);
        }
    }
}

TEST(ParseUrl, ToStringWritesThePortAndParsesBackToTheSameParts)
{
    for (const char* text :
        {"http://example.com/a.wav?x=1", "https://127.0.0.1:4433/b", "http://[::1]/", "http://a/x?",
         "http://%61.b/./c/../d?e#f"}) {
        SCOPED_TRACE(text);
        const std::optional<Url> url = ParseUrl(text);
        ASSERT_TRUE(url);
        EXPECT_NE(ToString(*url).find(":" + std::to_string(url->port) + "/"), std::string::npos);
        EXPECT_EQ(ParseUrl(ToString(*url)), url);
    }
}

}  // namespace
}  // namespace zem
