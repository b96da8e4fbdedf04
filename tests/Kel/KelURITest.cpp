#include "Kel/KelURI.h"

#include <gtest/gtest.h>

#include "Kel/KelError.h"

namespace {

struct ParseCase {
  const char* text;
  TURI expected;
};

TURI Fields(const char* protocol, const char* user, const char* pass, const char* host, const char* port,
            const char* path, const char* doc, const char* params, const char* bookmark) {
  TURI u;
  u.Protocol = protocol;
  u.Username = user;
  u.Password = pass;
  u.Host = host;
  u.Port = port;
  u.Path = path;
  u.Document = doc;
  u.Params = params;
  u.Bookmark = bookmark;
  return u;
}

void PrintTo(const ParseCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, SplitsIntoNineFields) {
  const ParseCase& c = GetParam();
  EXPECT_EQ(TURI(c.text), c.expected) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseTest,
    ::testing::Values(
        ParseCase{"http://h:81/a/b/c.html?q=1#f", Fields("http", "", "", "h", "81", "/a/b/", "c.html", "?q=1", "f")},
        ParseCase{"http://host?x=1", Fields("http", "", "", "host?x=1", "", "/", "", "", "")},
        ParseCase{"http://h/a/b=c/d.html", Fields("http", "", "", "h", "", "/a/", "b", "=c/d.html", "")},
        ParseCase{"page.php?id=1", Fields("", "", "", "", "", "", "page.php", "?id=1", "")},
        ParseCase{"http://h/a/../b/", Fields("http", "", "", "h", "", "/a/../b/", "", "", "")},
        ParseCase{"ftp://joe:secret@Host:21/x", Fields("ftp", "joe", "secret", "Host", "21", "/", "x", "", "")},
        ParseCase{"http://:pw@h/", Fields("http", "", "", "h", "", "/", "", "", "")},
        ParseCase{"http://joe@h/", Fields("http", "joe", "", "h", "", "/", "", "", "")},
        ParseCase{"http://h/d.html#top", Fields("http", "", "", "h", "", "/", "d.html", "", "top")},
        // A relative text keeps "#" in its document.
        ParseCase{"#top", Fields("", "", "", "", "", "", "#top", "", "")},
        ParseCase{"C:\\site\\f.html", Fields("", "", "", "", "", "C:/site/", "f.html", "", "")},
        ParseCase{"http://h", Fields("http", "", "", "h", "", "/", "", "", "")},
        ParseCase{"", Fields("", "", "", "", "", "", "", "", "")}));

TEST(TURI, ComposeFailsWithoutProtocolOrHost) {
  TURI u;
  try {
    u.Compose();
    FAIL();
  } catch (const EError& e) {
    EXPECT_STREQ(e.what(), "Protocol field is empty");
  }
  u.Protocol = "http";
  try {
    u.Compose();
    FAIL();
  } catch (const EError& e) {
    EXPECT_STREQ(e.what(), "Host field is empty");
  }
}

TEST(TURI, ComposeKeepsEverythingUnescaped) {
  TURI u("http://joe:pw@h:8080/a b/c d.html?x=1 2#frag");
  EXPECT_EQ(u.Compose(), "http://joe:pw@h:8080/a b/c d.html?x=1 2#frag");
}

struct ResolveCase {
  const char* link;
  const char* expected;
};

void PrintTo(const ResolveCase& c, std::ostream* os) { *os << '"' << c.link << '"'; }

class ResolveTest : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveTest, AgainstPage) {
  const TURI base("http://host/dir/sub/page.html");
  TURI target;
  ResolveLink(target, GetParam().link, &base);
  EXPECT_EQ(URLText(target), GetParam().expected) << GetParam().link;
}

INSTANTIATE_TEST_SUITE_P(
    Links, ResolveTest,
    ::testing::Values(
        ResolveCase{"../img/a.gif", "http://host/dir/img/a.gif"}, ResolveCase{"b.html", "http://host/dir/sub/b.html"},
        ResolveCase{"/top.html", "http://host/top.html"}, ResolveCase{"./c.html", "http://host/dir/sub/c.html"},
        ResolveCase{"../../../../z.html", "http://host/z.html"},
        ResolveCase{"a+b.html", "http://host/dir/sub/a b.html"},
        ResolveCase{"x%20y.html", "http://host/dir/sub/x y.html"},
        ResolveCase{"a&amp;b.html", "http://host/dir/sub/a&b.html"},
        ResolveCase{"&amp;lt;", "http://host/dir/sub/&lt;"}, ResolveCase{"#top", "http://host/dir/sub/#top"},
        ResolveCase{"?p=1", "http://host/dir/sub/?p=1"}, ResolveCase{"", "http://host/dir/sub/"},
        ResolveCase{"  b.html\t", "http://host/dir/sub/b.html"}, ResolveCase{"//cdn/lib.js", "http://host//cdn/lib.js"},
        ResolveCase{"JavaScript:void(0)", "JavaScript:void(0)"}, ResolveCase{"mailto:webmaster", "mailto:webmaster"},
        ResolveCase{"http://Other:8080/x/../y/./z.html", "http://Other:8080/y/z.html"},
        ResolveCase{"a/./b/././c.html", "http://host/dir/sub/a/b/./c.html"}));

TEST(ResolveLink, AbsoluteLinkFields) {
  const TURI base("http://host/dir/sub/page.html");
  TURI t;
  ResolveLink(t, "http://Other:8080/x/y.html?q=1#frag", &base);
  EXPECT_EQ(t, Fields("http", "", "", "Other", "8080", "/x/", "y.html", "?q=1", "frag"));
}

TEST(ResolveLink, SpecialSchemeFields) {
  TURI t;
  ResolveLink(t, "mailto:webmaster", nullptr);
  EXPECT_EQ(t.Protocol, "mailto");
  EXPECT_EQ(t.Document, "webmaster");
  EXPECT_TRUE(t.Host.empty());
  ResolveLink(t, "JavaScript:void(0)", nullptr);
  EXPECT_EQ(t.Protocol, "JavaScript");
  EXPECT_EQ(t.Document, "void(0)");
}

TEST(ResolveLink, BaseCredentialsAreNotTakenOver) {
  const TURI base("http://joe:pw@host:81/dir/");
  TURI t;
  ResolveLink(t, "a.html", &base);
  EXPECT_EQ(URLText(t), "http://host:81/dir/a.html");
}

TEST(ResolveLink, WithoutBaseGivesLocalFiles) {
  TURI t;
  ResolveLink(t, "C:\\site\\f.html", nullptr);
  EXPECT_EQ(URLText(t), "file://LocalHost/C:/site/f.html");
  ResolveLink(t, "/home/me/site/index.html", nullptr);
  EXPECT_EQ(URLText(t), "file://LocalHost/home/me/site/index.html");
  EXPECT_EQ(LocalPathOf(t), "/home/me/site/index.html");
}

TEST(ResolveLink, RelativeLinkOnLocalPageStaysLocal) {
  const TURI page("file://LocalHost/home/me/site/docs/index.html");
  TURI t;
  ResolveLink(t, "../img/logo%20big.gif", &page);
  EXPECT_EQ(URLText(t), "file://LocalHost/home/me/site/img/logo big.gif");
  EXPECT_EQ(LocalPathOf(t), "/home/me/site/img/logo big.gif");
}

struct FailCase {
  const char* link;
  const char* message;
};

void PrintTo(const FailCase& c, std::ostream* os) { *os << '"' << c.link << '"'; }

class ResolveFailTest : public ::testing::TestWithParam<FailCase> {};

TEST_P(ResolveFailTest, MalformedEscapes) {
  const TURI base("http://host/dir/sub/page.html");
  TURI t;
  try {
    ResolveLink(t, GetParam().link, &base);
    FAIL() << GetParam().link;
  } catch (const EError& e) {
    EXPECT_STREQ(e.what(), GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(Escapes, ResolveFailTest,
                         ::testing::Values(FailCase{"100%.html", "Invalid URL encoded character (%.h) at position 4"},
                                           FailCase{"a%4",
                                                    "Error decoding URL style (%XX) encoded string at position 2"},
                                           FailCase{"%", "Error decoding URL style (%XX) encoded string at position 1"},
                                           FailCase{"x%zz", "Invalid URL encoded character (%zz) at position 2"}));

struct DefaultsCase {
  const char* typed;
  const char* expected;
};

void PrintTo(const DefaultsCase& c, std::ostream* os) { *os << '"' << c.typed << '"'; }

class ApplyDefaultsTest : public ::testing::TestWithParam<DefaultsCase> {};

TEST_P(ApplyDefaultsTest, CompletesTypedAddress) {
  TURI u(GetParam().typed);
  ApplyDefaults(u, "http", "LocalHost");
  EXPECT_EQ(u.Compose(), GetParam().expected) << GetParam().typed;
}

INSTANTIATE_TEST_SUITE_P(Typed, ApplyDefaultsTest,
                         ::testing::Values(DefaultsCase{"host", "http://host/"},
                                           DefaultsCase{"host/dir/page.html", "http://host/dir/page.html"},
                                           DefaultsCase{"host:8080/a/", "http://host:8080/a/"},
                                           DefaultsCase{"h/a//b/", "http://h/a/b/"},
                                           DefaultsCase{"", "http://LocalHost/"},
                                           DefaultsCase{"https://secure.example/x/", "https://secure.example/x/"}));

TEST(ApplyDefaults, SplitsHostAndPort) {
  TURI u("host:8080/a/");
  ApplyDefaults(u, "http", "LocalHost");
  EXPECT_EQ(u.Host, "host");
  EXPECT_EQ(u.Port, "8080");
  EXPECT_EQ(u.Path, "/a/");
}

struct MergeCase {
  const char* base;
  const char* relative;
  const char* expected;
};

void PrintTo(const MergeCase& c, std::ostream* os) { *os << '"' << c.base << "\" + \"" << c.relative << '"'; }

class MergeTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeTest, Merges) {
  EXPECT_EQ(MergeURLPath(GetParam().base, GetParam().relative), GetParam().expected)
      << GetParam().base << " + " << GetParam().relative;
}

INSTANTIATE_TEST_SUITE_P(Paths, MergeTest,
                         ::testing::Values(MergeCase{"/a/b/", "../../../x/", "/x/"}, MergeCase{"/a//b/", "", "/a/b/"},
                                           MergeCase{"/a/b", "c", "/a/b/c"}, MergeCase{"/a/", "/abs//x", "/abs//x"},
                                           MergeCase{"/a/./b/", "", "/a/./b/"}, MergeCase{"/a/b/", "c/", "/a/b/c/"},
                                           MergeCase{"/", "../..", ""}, MergeCase{"", "", ""},
                                           MergeCase{"/a/b/", "..", "/a"}));

TEST(FormText, EncodeAndDecode) {
  const std::string plain = "http://h/a b.html?x=1&y=~";
  const std::string encoded = "http%3A%2F%2Fh%2Fa+b.html%3Fx%3D1%26y%3D%7E";
  EXPECT_EQ(EncodeFormText(plain), encoded);
  EXPECT_EQ(DecodeFormText(encoded), plain);
  EXPECT_EQ(EncodeFormText("!$'()*-._@AZaz09"), "!$'()*-._@AZaz09");
  EXPECT_EQ(EncodeFormText(std::string("\x01\x80\xff+%", 5)), "%01%80%FF%2B%25");
  EXPECT_EQ(DecodeFormText("100%%+done%2b%2B"), "100% done++");
}

TEST(FormText, EveryByteRoundTrips) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(DecodeFormText(EncodeFormText(all)), all);
}

TEST(KelURI, SpecialSchemes) {
  for (const char* s : {"mailto", "JavaScript", "NEWS", "about"}) EXPECT_TRUE(IsSpecialScheme(s)) << s;
  for (const char* s : {"http", "file", "", "mail"}) EXPECT_FALSE(IsSpecialScheme(s)) << s;
}

TEST(KelURI, URLTextAndDocumentOf) {
  TURI u;
  u.Protocol = "news";
  u.Document = "comp.lang";
  EXPECT_EQ(URLText(u), "news:comp.lang");
  EXPECT_EQ(DocumentOf("http://h/a/b.html?x"), "b.html");
  EXPECT_EQ(DocumentOf("http://h/a/"), "");
  TURI empty;
  EXPECT_THROW(URLText(empty), EError);
}

TEST(KelURI, DefaultPorts) {
  struct {
    const char* text;
    const char* port;
  } cases[] = {{"http://h:80/", ""},    {"http://h:8080/", "8080"}, {"https://h:443/", ""},
               {"https://h:80/", "80"}, {"HTTP://h:80/", ""},       {"ftp://h:21/", ""}};
  for (const auto& c : cases) {
    TURI u(c.text);
    DropDefaultPort(u);
    EXPECT_EQ(u.Port, c.port) << c.text;
  }
}

}  // namespace
