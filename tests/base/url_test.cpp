/*
 * Pins down which strings Url::parse accepts, how it splits them and which results count as a web
 * address. Parsing gives an optional that is empty on refusal.
 */
#include "base/url.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

TEST(Url, SplitsIntoParts) {
    // The user name and password stay out of host, and the query keeps %20 undecoded.
    auto url = Url::parse("https://me:pw@example.com:8443/a/b?x=1&y=%20#top");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme, "https");
    EXPECT_EQ(url->host, "example.com");
    EXPECT_EQ(url->port, 8443);
    EXPECT_EQ(url->path, "/a/b");
    EXPECT_EQ(url->query, "x=1&y=%20");
    EXPECT_EQ(url->fragment, "top");

    auto file = Url::parse("file:///tmp/x.txt");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->scheme, "file");
    EXPECT_EQ(file->host, std::nullopt);
    EXPECT_EQ(file->path, "/tmp/x.txt");

    // Without a scheme nothing is read as a host: the whole text lands in path.
    auto relative = Url::parse("example.com/path");
    ASSERT_TRUE(relative);
    EXPECT_EQ(relative->scheme, "");
    EXPECT_EQ(relative->path, "example.com/path");

    EXPECT_EQ(Url::parse("http://[::1]:80/")->host, "::1");
    EXPECT_EQ(Url::parse("mailto:me@example.com")->path, "me@example.com");
    EXPECT_EQ(Url::parse("http://example.com")->path, "");
    EXPECT_EQ(Url::parse("http://example.com:/")->port, std::nullopt);
}

TEST(Url, RefusesWhatAUrlCannotHold) {
    for (const char* text :
         {"", "http://a b", "http://a/{{x}}", "http://a/%2", "http://a/%g0", "http://a/#b#c",
          "http://\xC3\xA9.com", "http://a/\"q\"", "http://a:port/", "http://[::1/", "http://a]b/",
          "http://a/x[1]", "http://a/\\", "http://a/|"}) {
        EXPECT_EQ(Url::parse(text), std::nullopt) << text;
    }
}

TEST(Url, TellsAWebAddress) {
    for (const char* web : {"http://a", "HTTPS://a/b", "Http://a:80"})
        EXPECT_TRUE(Url::parse(web)->isWeb()) << web;
    // Neither "https:/a", which lacks the second slash, nor the longer scheme "httpss" may pass.
    for (const char* other : {"ftp://a", "https:/a", "file:///tmp", "httpss://a", "a/b"})
        EXPECT_FALSE(Url::parse(other)->isWeb()) << other;
}

}  // namespace
}  // namespace tarn
