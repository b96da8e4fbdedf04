#include "Kel/KelURI.h"

#include <gtest/gtest.h>

#include "Kel/KelError.h"
#include "Kel/KelStr.h"
#include "support/Random.h"

// Fields by name in failure messages.
void PrintTo(const TURI& u, std::ostream* os) {
  *os << "{" << u.Protocol << "|" << u.Username << "|" << u.Password << "|" << u.Host << "|" << u.Port << "|" << u.Path
      << "|" << u.Document << "|" << u.Params << "|" << u.Bookmark << "}";
}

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
        ParseCase{"http://h/a#b/c.html?x#y", Fields("http", "", "", "h", "", "/", "a", "", "b/c.html?x#y")},
        ParseCase{"http://h/a=b#c=d", Fields("http", "", "", "h", "", "/", "a", "=b", "c=d")},
        ParseCase{"http://a@b:c@h/", Fields("http", "a@b", "c", "h", "", "/", "", "", "")},
        // A relative text keeps "#" in its document.
        ParseCase{"#top", Fields("", "", "", "", "", "", "#top", "", "")},
        ParseCase{"C:\\site\\f.html", Fields("", "", "", "", "", "C:/site/", "f.html", "", "")},
        ParseCase{"http://h", Fields("http", "", "", "h", "", "/", "", "", "")},
        ParseCase{"http://[::1]:8080/a.html", Fields("http", "", "", "[::1]", "8080", "/", "a.html", "", "")},
        ParseCase{"http://u@[fe80::1%25eth0]/", Fields("http", "u", "", "[fe80::1%25eth0]", "", "/", "", "", "")},
        ParseCase{"http://[::1]x:80/", Fields("http", "", "", "[::1]x:80", "", "/", "", "", "")},
        ParseCase{"http://[::1/", Fields("http", "", "", "[::1", "", "/", "", "", "")},
        ParseCase{"go.php?to=http://x.org/y", Fields("", "", "", "", "", "", "go.php", "?to=http://x.org/y", "")},
        ParseCase{"1http://x/", Fields("", "", "", "", "", "1http://x/", "", "", "")},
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
        // "+" in a link is a plus.
        ResolveCase{"a+b.html", "http://host/dir/sub/a+b.html"},
        ResolveCase{"Visual_C++", "http://host/dir/sub/Visual_C++"},
        ResolveCase{"operator+.html", "http://host/dir/sub/operator+.html"},
        ResolveCase{"x%20y.html", "http://host/dir/sub/x y.html"},
        ResolveCase{"a&amp;b.html", "http://host/dir/sub/a&b.html"},
        ResolveCase{"&amp;lt;", "http://host/dir/sub/&lt;"},
        // A fragment, a query or nothing names the page itself, not its folder.
        ResolveCase{"#top", "http://host/dir/sub/page.html#top"},
        ResolveCase{"?p=1", "http://host/dir/sub/page.html?p=1"}, ResolveCase{"", "http://host/dir/sub/page.html"},
        ResolveCase{"  b.html\t", "http://host/dir/sub/b.html"}, ResolveCase{"//cdn/lib.js", "http://cdn/lib.js"},
        ResolveCase{"JavaScript:void(0)", "JavaScript:void(0)"}, ResolveCase{"mailto:webmaster", "mailto:webmaster"},
        ResolveCase{"http://Other:8080/x/../y/./z.html", "http://Other:8080/y/z.html"},
        ResolveCase{"a/./b/././c.html", "http://host/dir/sub/a/b/c.html"},
        // Another port is kept; the scheme's default port is no port.
        ResolveCase{"http://host:8081/a.html", "http://host:8081/a.html"},
        ResolveCase{"http://host:80/a.html", "http://host/a.html"},
        ResolveCase{"https://host:443/a.html", "https://host/a.html"},
        // IPv6 literals.
        ResolveCase{"http://[::1]:8080/a.html", "http://[::1]:8080/a.html"},
        ResolveCase{"http://[2001:db8::7]/x/../a.html", "http://[2001:db8::7]/a.html"},
        ResolveCase{"http://[::1]:80/", "http://[::1]/"},
        // Text before ":" or "://" is a scheme only when it is a scheme name.
        ResolveCase{"go.php?to=http://x.org/y", "http://host/dir/sub/go.php?to=http://x.org/y"},
        ResolveCase{"login?next=https://a.org/b", "http://host/dir/sub/login?next=https://a.org/b"},
        ResolveCase{"a b://x/y", "http://host/dir/sub/a b:/x/y"},
        ResolveCase{"x?javascript:go()", "http://host/dir/sub/x?javascript:go()"},
        // Numeric character references, decimal and hexadecimal, besides the five named ones.
        ResolveCase{"issue?&#64;action=x&amp;bpo=1", "http://host/dir/sub/issue?@action=x&bpo=1"},
        ResolveCase{"issue?&#x40;action=x&#X26;y", "http://host/dir/sub/issue?@action=x&y"},
        ResolveCase{"caf&#233;.html", "http://host/dir/sub/caf\xC3\xA9.html"},
        ResolveCase{"&#x1F600;&#0;", "http://host/dir/sub/\xF0\x9F\x98\x80\xEF\xBF\xBD"},
        ResolveCase{"&amp;#64;x", "http://host/dir/sub/&#64;x"},
        ResolveCase{"&#;&#x;&#zz", "http://host/dir/sub/&#;&#x;&#zz"},
        // Escapes of delimiters stay, so that the address names what the page names.
        ResolveCase{"a%3fb.html", "http://host/dir/sub/a%3Fb.html"},
        ResolveCase{"a%23b%2Fc%25d%2B", "http://host/dir/sub/a%23b%2Fc%25d%2B"},
        ResolveCase{"%7euser/%41.html", "http://host/dir/sub/~user/A.html"},
        ResolveCase{"a%0d%0ab", "http://host/dir/sub/a%0D%0Ab"},
        // Every address in one form: paths normalised however the link was written.
        ResolveCase{"/dir//x.html", "http://host/dir/x.html"},
        ResolveCase{"http://host/dir//x.html", "http://host/dir/x.html"}, ResolveCase{"../<", "http://host/dir/<"},
        ResolveCase{"..", "http://host/dir/"}, ResolveCase{"../..?x", "http://host/?x"},
        ResolveCase{"..x/y.html", "http://host/dir/sub/..x/y.html"},
        ResolveCase{"file://LocalHost//", "file://LocalHost/"},
        ResolveCase{"file:///etc/x.html", "file://LocalHost/etc/x.html"},
        ResolveCase{"a%3F#b", "http://host/dir/sub/a%3F#b"}));

// Links that name the page they stand on, against a page with a query, and the links to its
// folder, which stay links to the folder.
struct SamePageCase {
  const char* base;
  const char* link;
  const char* expected;
};

void PrintTo(const SamePageCase& c, std::ostream* os) { *os << '"' << c.link << "\" on " << c.base; }

class SamePageTest : public ::testing::TestWithParam<SamePageCase> {};

TEST_P(SamePageTest, FragmentsAndQueriesNameThePage) {
  const TURI base(GetParam().base);
  TURI target;
  ResolveLink(target, GetParam().link, &base);
  EXPECT_EQ(URLText(target), GetParam().expected);
}

const char* const kQueryPage = "http://host/dir/page.php?id=7";

INSTANTIATE_TEST_SUITE_P(
    Links, SamePageTest,
    ::testing::Values(SamePageCase{kQueryPage, "#top", "http://host/dir/page.php?id=7#top"},
                      SamePageCase{kQueryPage, "#", "http://host/dir/page.php?id=7"},
                      SamePageCase{kQueryPage, "", "http://host/dir/page.php?id=7"},
                      SamePageCase{kQueryPage, " \t", "http://host/dir/page.php?id=7"},
                      SamePageCase{kQueryPage, "?page=2", "http://host/dir/page.php?page=2"},
                      SamePageCase{kQueryPage, "?page=2#list", "http://host/dir/page.php?page=2#list"},
                      SamePageCase{kQueryPage, "?", "http://host/dir/page.php?"},
                      SamePageCase{kQueryPage, "&#35;x", "http://host/dir/page.php?id=7#x"},
                      SamePageCase{kQueryPage, "?a=1&amp;b=2", "http://host/dir/page.php?a=1&b=2"},
                      // Links to the folder written as such are unchanged.
                      SamePageCase{kQueryPage, "./", "http://host/dir/"},
                      SamePageCase{kQueryPage, ".", "http://host/dir/"},
                      SamePageCase{kQueryPage, "../dir/", "http://host/dir/"},
                      SamePageCase{kQueryPage, "./?x=1", "http://host/dir/?x=1"},
                      SamePageCase{kQueryPage, "./#f", "http://host/dir/#f"},
                      // A folder's own address, the root, another port, a local file.
                      SamePageCase{"http://host/dir/", "#f", "http://host/dir/#f"},
                      SamePageCase{"http://host/", "?q", "http://host/?q"},
                      SamePageCase{"http://host:8080/a.html", "#f", "http://host:8080/a.html#f"},
                      SamePageCase{"file://LocalHost/srv/site/a.html", "#f", "file://LocalHost/srv/site/a.html#f"},
                      // Credentials of the page are not taken over, as for every relative link.
                      SamePageCase{"http://me:pw@host/a.html", "#f", "http://host/a.html#f"},
                      // Params that hold the rest of the path keep it; only the query changes.
                      SamePageCase{"http://host/a/b=c/d.html", "#f", "http://host/a/b=c/d.html#f"},
                      SamePageCase{"http://host/a/b=c/d.html", "?q=1", "http://host/a/b=c/d.html?q=1"},
                      SamePageCase{"http://host/a/b=c/d.html?x", "?q=1", "http://host/a/b=c/d.html?q=1"}));

// Schemes that are never fetched: the whole text after the scheme kept, nothing resolved against
// the page. http, https, file and ftp addresses stay addresses.
class OtherSchemeTest : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(OtherSchemeTest, FiledAsWritten) {
  const TURI base("http://host/dir/sub/page.html");
  TURI target;
  ResolveLink(target, GetParam().link, &base);
  EXPECT_EQ(URLText(target), GetParam().expected);
  const std::string text = GetParam().link;
  const std::string scheme = text.substr(0, text.find(':'));
  EXPECT_EQ(IsSpecialScheme(target.Protocol), !SameText(scheme, "ftp") && !SameText(scheme, "https")) << text;
  if (IsSpecialScheme(target.Protocol)) {
    EXPECT_TRUE(target.Host.empty());
    EXPECT_TRUE(target.Path.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Links, OtherSchemeTest,
    ::testing::Values(ResolveCase{"data:text/plain,hello", "data:text/plain,hello"},
                      ResolveCase{"data:image/png;base64,iVBORw0KGgo=", "data:image/png;base64,iVBORw0KGgo="},
                      ResolveCase{"data:text/html,%3Ca%3E", "data:text/html,<a>"},
                      ResolveCase{"tel:+1-555-0100", "tel:+1-555-0100"}, ResolveCase{"TEL:+123", "TEL:+123"},
                      ResolveCase{"sms:+15550100?body=hi", "sms:+15550100?body=hi"},
                      ResolveCase{"callto:someone", "callto:someone"}, ResolveCase{"geo:37.78,-122.4", "geo:37.78,-122.4"},
                      ResolveCase{"blob:https://host/5c1d-77", "blob:https://host/5c1d-77"},
                      ResolveCase{"about:blank", "about:blank"},
                      ResolveCase{"chrome://settings/", "chrome://settings/"},
                      ResolveCase{"view-source:http://host/a.html", "view-source:http://host/a.html"},
                      ResolveCase{"ssh://git@host/repo.git", "ssh://git@host/repo.git"},
                      ResolveCase{"  skype:me?call ", "skype:me?call"},
                      ResolveCase{"ftp://files.host/pub/a.zip", "ftp://files.host/pub/a.zip"},
                      ResolveCase{"https://host/a/../b.html", "https://host/b.html"}));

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
                                           DefaultsCase{"https://secure.example/x/", "https://secure.example/x/"},
                                           DefaultsCase{"[::1]:8080/a/", "http://[::1]:8080/a/"},
                                           DefaultsCase{"http://[::1]", "http://[::1]/"},
                                           DefaultsCase{"file:///tmp/x.html", "file://LocalHost/tmp/x.html"}));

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

TEST(ResolveLink, AResolvedAddressResolvesToItself) {
  // What is saved is the address's text; resolving it again, without a base, gives the same record.
  const TURI base("http://host/dir/sub/page.html");
  for (const char* link : {"x.html", "/dir//x.html", "../<", "a%3Fb.html", "a b.html?q=1 #f", "http://[::1]:81/a/",
                           "..", "//cdn/x", "q?a=b/c", "b=c/d.html", "%2e%2E/x", "&#64;", "a#b/c", "mailto:x y",
                           "http://u:p@h:8/a/./b/../c?d#e", "http://h?x=1", "http://h#f/g", "http://@h/"}) {
    TURI first;
    ResolveLink(first, link, &base);
    first.Bookmark.clear();
    TURI again;
    ResolveAddress(again, URLText(first), nullptr);
    EXPECT_EQ(again, first) << link;
  }
}

TEST(ResolveLink, RandomLinksResolveToAFixedForm) {
  // Random texts of the pieces links are made of: each resolved address is in its one form, and
  // its text resolves to the same record again.
  static const char* const kPieces[] = {
      "/",       "//",          ".",        "..",  "?", "#",     "=",   "&amp;",   "&#64;",    "&#x2F;",  "%2F",
      "%25",     "%3f",         "%20",      "%2B", "+", " ",     ":",   "http://", "https://", "file://", "file:///",
      "mailto:", "javascript:", "[::1]",    "[",   "]", ":8080", ":80", "@",       "\\",       "a",       "B",
      "x.html",  "\t",          "\xC3\xA9", "C:",  "<", "~",     ";",   "%00"};
  const TURI bases[] = {TURI("http://host/dir/sub/page.html"), TURI("http://[::1]:8080/"),
                        TURI("file://LocalHost/srv/site/index.html"), TURI("https://h/a=b/c?d")};
  TestRandom rng = TestRandom::FromSeed(7);
  int resolved = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string link;
    for (size_t n = 1 + rng.Below(8); n > 0; --n) link += kPieces[rng.Below(std::size(kPieces))];
    const TURI* base = rng.Below(5) == 0 ? nullptr : &bases[rng.Below(std::size(bases))];
    TURI first;
    try {
      ResolveLink(first, link, base);
    } catch (const EError&) {
      continue;
    }
    ++resolved;
    first.Bookmark.clear();
    TURI normal = first;
    ASSERT_NO_THROW(NormalizeURI(normal)) << link;
    ASSERT_EQ(normal, first) << link;
    std::string text;
    ASSERT_NO_THROW(text = URLText(first)) << link;
    TURI again;
    ResolveAddress(again, text, nullptr);
    ASSERT_EQ(again, first) << link << " gave " << text;
  }
  EXPECT_GT(resolved, 10000);
}

TEST(ResolveLink, SchemeNamesAndDriveLetters) {
  for (const char* s : {"http", "svn+ssh", "x-y.z", "a1"}) EXPECT_TRUE(IsSchemeName(s)) << s;
  for (const char* s : {"C", "", "1a", "go.php?to=http", "a b", "-x"}) EXPECT_FALSE(IsSchemeName(s)) << s;
  TURI t;
  ResolveLink(t, "C:\\site\\f.html", nullptr);
  EXPECT_EQ(URLText(t), "file://LocalHost/C:/site/f.html");
}

TEST(ResolveLink, FailedResolutionLeavesTheTarget) {
  const TURI base("http://host/dir/");
  TURI t("http://keep/");
  EXPECT_THROW(ResolveLink(t, "a%zz", &base), EError);
  EXPECT_EQ(t.Compose(), "http://keep/");
}

TEST(KelURI, NormalizeURLPath) {
  struct {
    const char* path;
    const char* expected;
  } cases[] = {
      {"/a//b/./c/../", "/a/b/"}, {"/../..", "/"}, {"/a/..", "/"}, {"/a/.", "/a/"},   {"/..x/", "/..x/"},  {"//", "/"},
      {"/a/b", "/a/b"},           {"", ""},        {"/./", "/"},   {"a/../b/", "b/"}, {"/a/...", "/a/..."}};
  for (const auto& c : cases) EXPECT_EQ(NormalizeURLPath(c.path), c.expected) << c.path;
}

TEST(KelURI, LocalPathsAndTheirAddresses) {
  // A file whose folder holds "?", "#", "=" or "%" keeps its name through its address.
  const std::string path = "/tmp/q?mark/e=q/100%/#1.html";
  const std::string escaped = EscapeLocalPath(path);
  EXPECT_EQ(escaped, "/tmp/q%3Fmark/e%3Dq/100%25/%231.html");
  TURI u;
  ResolveAddress(u, "file://LocalHost" + escaped, nullptr);
  EXPECT_EQ(u.Document, "%231.html");
  EXPECT_TRUE(u.Params.empty());
  EXPECT_EQ(LocalPathOf(u), path);
  // A link on such a page stays in its folder.
  TURI link;
  ResolveLink(link, "b%3D1.html", &u);
  EXPECT_EQ(LocalPathOf(link), "/tmp/q?mark/e=q/100%/b=1.html");
  // "=" without "?" starts the parameters, yet is part of the file's path.
  EXPECT_EQ(LocalPathOf(TURI("file://LocalHost/d/b=c/x.html")), "/d/b=c/x.html");
  EXPECT_EQ(LocalPathOf(TURI("file://LocalHost/d/x.html?q=1")), "/d/x.html");
  EXPECT_EQ(LocalPathOf(TURI("file://LocalHost/d/a%2Fb%00c%zz")), "/d/a%2Fb%00c%zz");
}

TEST(KelURI, URLPathOf) {
  EXPECT_EQ(URLPathOf(TURI("http://host/a/b=c/d.html")), "/a/b=c/d.html");
  EXPECT_EQ(URLPathOf(TURI("http://host/a/b.html?x=1/2")), "/a/b.html");
  EXPECT_EQ(URLPathOf(TURI("http://host")), "/");
}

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
  for (const char* s : {"mailto", "JavaScript", "NEWS", "about", "data", "tel", "mail", "view-source", "ssh"})
    EXPECT_TRUE(IsSpecialScheme(s)) << s;
  // The schemes of addresses that are requested or listed as addresses; a drive letter; no scheme.
  for (const char* s : {"http", "HTTPS", "file", "ftp", "", "c", "a b", "1x"}) EXPECT_FALSE(IsSpecialScheme(s)) << s;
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
