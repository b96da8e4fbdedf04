// The compact forms a map keeps per address: a packed address gives back every part as it was
// given, and compact texts read and compare as the strings they stand for.
#include "Kel/KelCompactText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Kel/KelError.h"
#include "Kel/KelURI.h"

namespace {

TEST(PackedURITest, EveryPartComesBackAndTheTextIsTheSame) {
  for (const char* text : {"http://example.com/", "https://user:secret@example.com:8443/a/b/c.html?x=1&y=2#part",
                           "http://example.com:80/folder/", "file://LocalHost/home/me/site/index.html",
                           "mailto:someone@example.com", "http://[::1]:8080/?only=query", "javascript:void(0)",
                           "http://h/%20with%20spaces/d%C3%A9j%C3%A0.html"}) {
    SCOPED_TRACE(text);
    const TURI uri(text);
    const TPackedURI packed(uri);
    EXPECT_EQ(packed.Unpack(), uri);
    EXPECT_EQ(packed.Protocol(), uri.Protocol);
    EXPECT_EQ(packed.Host(), uri.Host);
    EXPECT_EQ(packed.Path(), uri.Path);
    EXPECT_EQ(packed.Document(), uri.Document);
    // The same text, or the same failure for an address without its protocol or host.
    auto textOf = [](auto compose) -> std::string {
      try {
        return compose();
      } catch (const EError& e) {
        return std::string("failed: ") + e.what();
      }
    };
    EXPECT_EQ(textOf([&] { return URLText(packed.Parts()); }), textOf([&] { return URLText(uri); }));
  }
}

TEST(PackedURITest, AnEmptyAddressFailsToComposeAsTheRecordDoes) {
  const TPackedURI empty;
  EXPECT_EQ(empty.Unpack(), TURI());
  EXPECT_THROW(ComposeURI(empty.Parts()), EError);
  TURI hostless;
  hostless.Protocol = "http";
  EXPECT_THROW(ComposeURI(TPackedURI(hostless).Parts()), EError);
}

// Part ends are kept in two bytes while the address is shorter than 64 KB, in four beyond.
TEST(PackedURITest, PartsComeBackOnEitherSideOfSixtyFourKilobytes) {
  for (size_t length : {size_t{65535 - 40}, size_t{65535 - 22}, size_t{65535}, size_t{70000}}) {
    SCOPED_TRACE(length);
    TURI uri("http://example.com/folder/page.html?q=1#top");
    uri.Path = "/" + std::string(length, 'p') + "/";
    const TPackedURI packed(uri);
    EXPECT_EQ(packed.Unpack(), uri);
    EXPECT_EQ(packed.Path(), uri.Path);
    EXPECT_EQ(packed.Document(), "page.html");
    EXPECT_EQ(packed.Parts().Params, uri.Params);
    EXPECT_EQ(packed.Parts().Bookmark, "top");
  }
}

TEST(PackedURITest, MovingAndAssigningAgainKeepOneAddress) {
  TPackedURI a(TURI("http://example.com/a.html"));
  TPackedURI b(std::move(a));
  EXPECT_EQ(URLText(b.Parts()), "http://example.com/a.html");
  b.Assign(TURI("http://example.org/much/longer/path/than/before/b.html"));
  EXPECT_EQ(URLText(b.Parts()), "http://example.org/much/longer/path/than/before/b.html");
}

TEST(CompactTextTest, ReadsAndComparesAsItsString) {
  TSharedText shared = "text/html; charset=utf-8";
  TOwnText own;
  EXPECT_TRUE(own.empty());
  EXPECT_EQ(own.str(), "");
  own = std::string("http://example.com/moved.html");
  const std::string& asString = shared;
  EXPECT_EQ(asString, "text/html; charset=utf-8");
  EXPECT_TRUE(shared == "text/html; charset=utf-8");
  EXPECT_TRUE(shared == std::string("text/html; charset=utf-8"));
  EXPECT_FALSE(shared == std::string_view("text/html"));
  EXPECT_EQ(own.size(), 29u);
  EXPECT_EQ("to " + own, "to http://example.com/moved.html");
  TOwnText copy = own;
  own.clear();
  EXPECT_TRUE(own.empty());
  EXPECT_EQ(copy, "http://example.com/moved.html");
  TOwnText moved = std::move(copy);
  EXPECT_EQ(moved, "http://example.com/moved.html");
  moved = "";
  EXPECT_TRUE(moved.empty());
}

TEST(CompactTextTest, EqualSharedTextsShareOneCopyAndAFullPoolStillKeepsEveryText) {
  const TSharedText a = "HTTP/1.1 200 OK";
  const TSharedText b = std::string("HTTP/1.1 200 OK");
  EXPECT_EQ(&a.str(), &b.str());
  const TOwnText c = "HTTP/1.1 200 OK", d = "HTTP/1.1 200 OK";
  EXPECT_NE(&c.str(), &d.str());
  // More different texts than the pool takes: the ones past it keep copies of their own.
  std::vector<TSharedText> many;
  for (size_t i = 0; i < kMaxPooledTexts + 100; ++i) many.emplace_back("answer " + std::to_string(i));
  for (size_t i = 0; i < many.size(); ++i) ASSERT_EQ(many[i], "answer " + std::to_string(i));
  many.clear();
  EXPECT_EQ(a, "HTTP/1.1 200 OK");
}

}  // namespace
