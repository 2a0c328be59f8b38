/*
 * Checks RequestObject end to end, against a local HTTP or HTTPS server that records what arrives,
 * or against a fake transport put into the test's environment. Each exchange follows one order:
 * construct with the environment, open a method and address, set headers or options, send text or
 * bytes, then read status, texts, headers and cookies. Headers set after open last only until the
 * next open, while options such as timeouts, proxy, redirects and certificate flags carry over.
 * Cookies live either in a jar inside the object or in a cookies.ini store in the program
 * directory.
 */
#include "net/request_object.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "local_http_server.h"
#include "local_https_server.h"
#include "net/cookie_store.h"
#include "net_test_support.h"
#include "platform/curl_http_transport.h"
#include "platform/fake_http_transport.h"
#include "platform/file_system.h"

namespace mofa {
namespace {

using test::G;
using test::LocalHttpServer;
using test::RecordedRequest;
using test::Reply;

// The fixture adds nothing; each test still gets a fresh environment with its own program
// directory from NetTest.
class RequestObjectTest : public test::NetTest {};

// The default lines exactly as the server records them; each case lists the caller's own lines
// first, then the defaults it did not replace.
const std::string kUa = "User-Agent: Mozilla/5.0 (compatible; MSIE 10.0; Windows NT 6.2)";
const std::string kLanguage = "Accept-Language: zh-cn";
const std::string kForm = "Content-Type: application/x-www-form-urlencoded";

TEST_F(RequestObjectTest, DefaultHeadersUnlessTheCallerSetThem) {
  LocalHttpServer server([](const RecordedRequest&) { return test::ok("{}"); });
  struct Case {
    const char* name;
    const char* method;
    // std::nullopt sends no body and no Content-Type, but an empty string still counts as a body,
    // so the POST with "" below gets the form type.
    std::optional<std::string> body;
    // Runs after open and before the send, because open discards headers set before it.
    std::function<void(RequestObject&)> before;
    std::vector<std::string> lines;
  } cases[] = {
      {"POST with a form", "POST", "q=1", nullptr, {kUa, kLanguage, kForm}},
      {"GET without body", "GET", std::nullopt, nullptr, {kUa, kLanguage}},
      {"GET with body", "GET", "x", nullptr, {kUa, kLanguage, kForm}},
      {"own content type, any case",
       "POST",
       "{}",
       [](RequestObject& r) { r.setHeader("content-TYPE", "application/json"); },
       {"content-TYPE: application/json", kUa, kLanguage}},
      {"own agent and language",
       "POST",
       "",
       [](RequestObject& r) {
         r.setUserAgent("me");
         // With no argument the language comes out as zh-cn, and since the caller set it, it is
         // listed among the caller's lines after the agent.
         r.setAcceptLanguage();
       },
       {"User-Agent: me", "Accept-Language: zh-cn", kForm}},
      {"own agent and type named with blanks around",
       "POST",
       "{}",
       [](RequestObject& r) {
         // Names are matched and sent without surrounding blanks or tabs, so these replace both
         // defaults.
         r.setHeader(" User-Agent ", "me");
         r.setHeader("Content-Type\t", "application/json");
       },
       {"User-Agent: me", "Content-Type: application/json", kLanguage}},
      {"a second line of a name replaces the first",
       "POST",
       "{}",
       [](RequestObject& r) {
         // A later line with the same name in any case replaces the value but keeps the first
         // spelling of the name.
         r.setHeader("content-type", "text/plain");
         r.setHeader("Content-Type", "application/json");
       },
       {"content-type: application/json", kUa, kLanguage}},
      {"auto headers off", "POST", "a", [](RequestObject& r) { r.setAutoHeaders(false); }, {}},
      {"client address",
       "GET",
       std::nullopt,
       [](RequestObject& r) { r.setClientIp("1.2.3.4"); },
       {"X-Forwarded-For: 1.2.3.4", "CLIENT_IP: 1.2.3.4", "VIA: 1.2.3.4", "REMOTE_ADDR: 1.2.3.4", kUa, kLanguage}},
  };
  // A new object per case, so no option or handler from one case reaches the next.
  for (auto& c : cases) {
    RequestObject r(env());
    r.open(c.method, server.url("/api"));
    if (c.before) c.before(r);
    r.sendText(c.body);
    EXPECT_EQ(r.status(), 200) << c.name;
    EXPECT_EQ(server.lastRequest().callerLines(), c.lines) << c.name;
    EXPECT_EQ(server.lastRequest().method(), c.method) << c.name;
  }
}

// The second open discards both headers set after the first, so the defaults, including the form
// type for the body, come back.
TEST_F(RequestObjectTest, NewOpenForgetsTheCallersHeaders) {
  LocalHttpServer server([](const RecordedRequest&) { return test::ok(""); });
  RequestObject r(env());
  r.open("POST", server.url());
  r.setHeader("Content-Type", "application/json");
  r.setHeader("X-Once", "1");
  r.open("POST", server.url());
  r.sendText("a=1");
  EXPECT_EQ(server.lastRequest().callerLines(), (std::vector<std::string>{kUa, kLanguage, kForm}));
}

// The server declares another charset, yet responseText decodes from UTF-8 while responseBody
// keeps the raw bytes; sendText puts its text on the wire as UTF-8.
TEST_F(RequestObjectTest, TextBodiesTravelAsUtf8AndResponsesDecodeFromUtf8) {
  LocalHttpServer server([](const RecordedRequest&) {
    return test::ok("{\"dst\":\"你好\"}", "Content-Type: text/plain; charset=iso-8859-1");
  });
  RequestObject r(env());
  r.open("POST", server.url());
  r.sendText(G("q=中"));
  EXPECT_EQ(server.lastRequest().body, "q=中");
  EXPECT_EQ(r.status(), 200);
  EXPECT_EQ(r.statusText(), "OK");
  EXPECT_EQ(r.responseText(), G("{\"dst\":\"你好\"}"));  // UTF-8 whatever the header says
  EXPECT_EQ(r.responseBody(), "{\"dst\":\"你好\"}");
  // Header lookup ignores case, and allResponseHeaders keeps the server's spelling.
  EXPECT_EQ(r.responseHeader("content-type"), "text/plain; charset=iso-8859-1");
  EXPECT_EQ(r.allResponseHeaders().substr(0, 14), "Content-Type: ");

  r.open("POST", server.url());
  // sendBytes sends its bytes as given, with no conversion.
  r.sendBytes(std::string("\xD6\xD0", 2));
  EXPECT_EQ(server.lastRequest().body, "\xD6\xD0");
}

TEST_F(RequestObjectTest, AddressWithoutSchemeGetsHttp) {
  auto fake = std::make_shared<FakeHttpTransport>();
  fake->setHandler([](const HttpRequest&) { return FakeHttpTransport::response(200, "OK", "", ""); });
  useTransport(fake);
  struct Case {
    const char* given;
    const char* opened;
  } cases[] = {{"api.test/x", "http://api.test/x"},
               {"HTTPS://api.test/x", "HTTPS://api.test/x"},
               {"Http://a.test", "Http://a.test"},
               {"a.b", "http://a.b"}};
  for (const auto& c : cases) {
    RequestObject r(env());
    r.open("GET", c.given);
    EXPECT_EQ(r.url(), c.opened) << c.given;
    r.sendText();
    EXPECT_EQ(fake->requests().back().url, c.opened) << c.given;
  }
}

// With no calls the transport sees certificate checks on, 30000 ms for both timeouts, redirects
// followed and the proxy from the network setting.
TEST_F(RequestObjectTest, CertificatesTimeoutsAndProxyReachTheTransport) {
  auto fake = std::make_shared<FakeHttpTransport>();
  fake->setHandler([](const HttpRequest&) { return FakeHttpTransport::response(200, "OK", "", ""); });
  useTransport(fake);
  setSetting("network", "proxy", "set.test:1");
  RequestObject r(env());
  r.open("GET", "http://h.test/");
  r.sendText();
  HttpRequest sent = fake->requests().back();
  EXPECT_TRUE(sent.verifyCertificates);
  EXPECT_EQ(r.option(RequestObject::kOptionCertErrorFlags), 0);
  EXPECT_EQ(sent.connectTimeoutMs, 30000);
  EXPECT_EQ(sent.receiveTimeoutMs, 30000);
  EXPECT_EQ(sent.proxy, "set.test:1");
  EXPECT_TRUE(sent.followRedirects);

  // setTimeouts with no arguments gives 25000 ms to connect and 300000 ms to receive, and
  // setIgnoreCertErrors stores its flags in the kOptionCertErrorFlags option read back below; all
  // of these survive the next open.
  r.setIgnoreCertErrors();
  r.setTimeouts();
  r.setProxy("p.test:8080", "pu", "pp");
  r.setCredentials("u", "pw");
  r.setRedirects(false);
  r.open("GET", "http://h.test/");
  r.sendText();
  sent = fake->requests().back();
  EXPECT_FALSE(sent.verifyCertificates);
  EXPECT_EQ(r.option(RequestObject::kOptionCertErrorFlags), 0x3300);
  EXPECT_EQ(sent.connectTimeoutMs, 25000);
  EXPECT_EQ(sent.receiveTimeoutMs, 300000);
  EXPECT_EQ(sent.proxy, "p.test:8080");
  EXPECT_EQ(sent.proxyUser, "pu");
  EXPECT_EQ(sent.serverUser, "u");
  EXPECT_FALSE(sent.followRedirects);

  // An empty proxy means a direct connection that overrides the setting, unlike the untouched
  // default, which takes the setting.
  r.setIgnoreCertErrors(false);
  r.setProxy("");
  r.open("GET", "http://h.test/");
  r.sendText();
  EXPECT_TRUE(fake->requests().back().verifyCertificates);
  EXPECT_EQ(fake->requests().back().proxy, "");  // explicitly direct, the setting no longer applies
}

// The local HTTPS server's certificate is not trusted by default, so the exchange fails with
// status 0 and no text until errors are ignored.
TEST_F(RequestObjectTest, CertificateErrorsAreNotIgnoredByDefault) {
  test::LocalHttpsServer server(
      [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
  RequestObject r(env());
  r.open("GET", server.url());
  r.sendText();
  EXPECT_EQ(r.status(), 0);
  EXPECT_EQ(r.responseText(), "");
  r.setIgnoreCertErrors();
  r.open("GET", server.url());
  r.sendText();
  EXPECT_EQ(r.status(), 200);
  EXPECT_EQ(r.responseText(), "ok");
}

// The table shows that the self-signed server needs issuer, usage and date forgiven together but
// never the name, while the misnamed one passes only when the name flag is among those set.
TEST_F(RequestObjectTest, EachCertificateFlagForgivesOnlyWhatItNames) {
  const auto handler = [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); };
  // Signed by nobody the client trusts, for the right host.
  test::LocalHttpsServer selfSigned(handler);
  // Trusted by the client, but made out to another host.
  test::LocalHttpsServer misnamed(handler, "other.test");
  const long issuer = RequestObject::kIgnoreUnknownIssuer, usage = RequestObject::kIgnoreWrongUsage,
             name = RequestObject::kIgnoreWrongHostName, date = RequestObject::kIgnoreBadDate;
  struct Case {
    const char* name;
    long flags;
    const test::LocalHttpsServer& server;
    bool trusted;
    int status;
  } cases[] = {
      {"self-signed, nothing forgiven", 0, selfSigned, false, 0},
      {"self-signed, everything forgiven", RequestObject::kIgnoreAllCertErrors, selfSigned, false, 200},
      {"self-signed, only a bad date forgiven", date, selfSigned, false, 0},
      {"self-signed, only a wrong name forgiven", name, selfSigned, false, 0},
      {"self-signed, only an unknown issuer forgiven", issuer, selfSigned, false, 0},
      {"self-signed, issuer and date but not usage", issuer | date, selfSigned, false, 0},
      {"self-signed, issuer, usage and date forgiven", issuer | usage | date, selfSigned, false, 200},
      {"wrong name, nothing forgiven", 0, misnamed, true, 0},
      {"wrong name, only a wrong name forgiven", name, misnamed, true, 200},
      {"wrong name, issuer, usage and date forgiven", issuer | usage | date, misnamed, true, 0},
      {"wrong name, everything forgiven", RequestObject::kIgnoreAllCertErrors, misnamed, true, 200},
  };
  for (const auto& c : cases) {
    CurlHttpTransport::Options options;
    // Loading the server's own certificate as the CA file leaves the host name as the only error.
    if (c.trusted) options.caFile = c.server.certificateFile();
    useTransport(std::make_shared<CurlHttpTransport>(options));
    RequestObject r(env());
    // Flags set through option before open are kept by open and applied to the send.
    r.option(RequestObject::kOptionCertErrorFlags, c.flags);
    r.open("GET", c.server.url());
    r.sendText();
    EXPECT_EQ(r.status(), c.status) << c.name;
    EXPECT_EQ(r.responseText(), c.status == 200 ? "ok" : "") << c.name;
  }
}

TEST_F(RequestObjectTest, FailedRequestHasStatusZeroAndNoTexts) {
  // The third Reply field holds the request without a reply.
  LocalHttpServer silent([](const RecordedRequest&) { return Reply{"", std::string::npos, true}; });
  RequestObject r(env());
  // Short timeouts let the held request end quickly; each failure, a refused port or no reply,
  // must leave status 0 and every text empty.
  r.setTimeouts(500, 500, 1000, 1000);
  for (const std::string& url :
       {"http://127.0.0.1:" + std::to_string(LocalHttpServer::refusedPort()) + "/", silent.url()}) {
    r.open("POST", url);
    r.sendText("a=1");
    EXPECT_EQ(r.status(), 0) << url;
    EXPECT_EQ(r.statusText(), "") << url;
    EXPECT_EQ(r.responseText(), "") << url;
    EXPECT_EQ(r.allResponseHeaders(), "") << url;
  }
}

TEST_F(RequestObjectTest, CookieJarFollowsTheResponses) {
  LocalHttpServer server([](const RecordedRequest& q) {
    if (q.target() == "/login") return test::ok("", "Set-Cookie: a=1; path=/\r\nSet-Cookie: b=2; path=/");
    if (q.target() == "/logout") return test::ok("", "Set-Cookie: a=deleted; path=/");
    return test::ok("");
  });
  RequestObject r(env());
  r.setCookieMode();
  EXPECT_EQ(r.cookieMode(), CookieMode::Jar);
  r.open("GET", server.url("/login"));
  r.sendText();
  // In Jar mode the raw jar has separators at both ends; cookieJarLength counts that raw form, 12
  // here, while cookieJar and receivedCookies show it trimmed.
  EXPECT_EQ(r.rawJar(), "; a=1; b=2; ");
  EXPECT_EQ(r.cookieJarLength(), 12);
  EXPECT_EQ(r.cookieJar(), "a=1; b=2");
  EXPECT_EQ(r.receivedCookies(), "a=1; b=2");
  r.open("GET", server.url("/next"));
  r.sendText();
  EXPECT_EQ(server.lastRequest().header("Cookie"), "a=1; b=2");
  // A value of deleted removes the cookie from the jar and leaves it out of receivedCookies.
  r.open("GET", server.url("/logout"));
  r.sendText();
  EXPECT_EQ(r.cookieJar(), "b=2");
  EXPECT_EQ(r.receivedCookies(), "");
  // A Cookie header in a cookie mode goes into the jar.
  r.setHeader("cookie", "c=3; b=4");
  // The header merges into the jar: b keeps its place with the new value, and the new c goes at
  // the end.
  EXPECT_EQ(r.cookieJar(), "b=4; c=3");
}

// Each case seeds the raw jar, queues one response and sends with ignoreDeletion as sendText's
// second argument. At 1, deleted and empty values leave the jar alone; at 0, either spelling of
// deleted removes the cookie and an empty value is stored. The walk over Set-Cookie lines stops at
// a cookie with no ';', so y=2 after x=1 is lost, while a piece with no '=' is only skipped.
TEST_F(RequestObjectTest, JarUpdatesWithAndWithoutDeletions) {
  auto fake = std::make_shared<FakeHttpTransport>();
  useTransport(fake);
  struct Case {
    const char* name;
    std::string jar;
    std::string setCookies;
    int ignoreDeletion;
    std::string after;
  } cases[] = {
      {"replace", "; a=1; b=2; ", "Set-Cookie: a=9; path=/", 0, "; a=9; b=2; "},
      {"delete", "; a=1; b=2; ", "Set-Cookie: b=deleted; path=/", 0, "; a=1; "},
      {"DELETED spelling", "; a=1; b=2; ", "Set-Cookie: a=DELETED; path=/", 0, "; b=2; "},
      {"deletion ignored", "; a=1; b=2; ", "Set-Cookie: a=deleted; path=/", 1, "; a=1; b=2; "},
      {"empty value ignored", "; a=1; ", "Set-Cookie: a=; path=/", 1, "; a=1; "},
      {"empty value stored", "; a=1; ", "Set-Cookie: a=; path=/", 0, "; a=; "},
      {"new deleted cookie not added", "; ", "Set-Cookie: z=deleted; path=/", 0, "; "},
      {"walk ends at a cookie without ';'", "; ", "Set-Cookie: x=1\r\nSet-Cookie: y=2; path=/", 0, "; "},
      {"piece without '=' skipped", "; ", "Set-Cookie: junk; path=/\r\nSet-Cookie: y=2; path=/", 0, "; y=2; "},
  };
  for (auto& c : cases) {
    fake->enqueue(FakeHttpTransport::response(200, "OK", c.setCookies, ""));
    RequestObject r(env());
    r.setCookieMode(CookieMode::Jar);
    r.cookieJar(c.jar);
    r.open("GET", "http://h.test/");
    r.sendText(std::nullopt, c.ignoreDeletion);
    EXPECT_EQ(r.rawJar(), c.after) << c.name;
    EXPECT_EQ(r.cookieJarLength(), static_cast<int>(c.after.size())) << c.name;
  }
}

TEST_F(RequestObjectTest, JarOperations) {
  RequestObject r(env());
  EXPECT_EQ(r.cookieJar("x=0; y=2"), "");  // only in the Jar mode
  r.setCookieMode(CookieMode::Jar);
  EXPECT_EQ(r.cookieJar("x=0; y=2"), "x=0; y=2");
  // mergeIntoJar updates x in place; it returns false for text with no '='.
  EXPECT_TRUE(r.mergeIntoJar("x=1"));
  EXPECT_EQ(r.cookieJar(), "x=1; y=2");
  EXPECT_TRUE(r.removeFromJar("y"));
  EXPECT_EQ(r.cookieJar(), "x=1");
  EXPECT_FALSE(r.removeFromJar("nothing"));
  EXPECT_FALSE(r.mergeIntoJar("no-equals"));
  // The leading blank is dropped, so the name is ab; jarCookie matches whole names, and with true
  // it returns name=value.
  EXPECT_TRUE(r.mergeIntoJar(" ab=5; b=6"));
  EXPECT_EQ(r.jarCookie("ab"), "5");
  EXPECT_EQ(r.jarCookie("b", true), "b=6");
  EXPECT_EQ(r.jarCookie("a"), "");  // never the prefix of a longer name
  EXPECT_EQ(r.jarCookie(""), "");

  struct Case {
    const char* given;
    const char* stored;
  } forms[] = {
      {"a=1", "; a=1; "}, {"; a=1; ", "; a=1; "}, {"a=1;", "; a=1; "}, {"", "; "}, {"a=1 ", "; a=1 ;"},
  };
  // Setting the jar from text rewrites it into the raw form with separators at both ends, whether
  // the text is bare, already wrapped, ends in ';' or is empty.
  for (const auto& c : forms) {
    r.cookieJar(c.given);
    EXPECT_EQ(r.rawJar(), c.stored) << c.given;
  }
}

// The server redirects /n to /n+1 up to /25, setting cookie hn at each hop. In Jar mode the object
// follows redirects itself, sending the jar each time, and stops after 20 hops: 21 requests from
// /0 to /20, ending on the 302 whose Location /21 comes back unresolved.
TEST_F(RequestObjectTest, RedirectChainStopsAfterTwentyHops) {
  LocalHttpServer server([](const RecordedRequest& q) {
    int hop = std::stoi(q.target().substr(1));
    if (hop >= 25) return test::ok("end");
    return Reply{test::httpResponse(
        302, "Found", "Set-Cookie: h" + std::to_string(hop) + "=1; path=/\r\nLocation: /" + std::to_string(hop + 1),
        "")};
  });
  RequestObject r(env());
  r.setCookieMode(CookieMode::Jar);
  r.open("GET", server.url("/0"));
  r.sendText();
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 21u);
  EXPECT_EQ(requests.back().target(), "/20");
  EXPECT_EQ(r.status(), 302);
  EXPECT_EQ(r.locationHeader(false), "/21");
  EXPECT_EQ(r.jarCookie("h20"), "1");
  // Each hop carried the cookies of the hops before it.
  EXPECT_EQ(requests[2].header("Cookie"), "h0=1; h1=1");
}

// Without a cookie mode the transport follows the redirect; with setRedirects(false) the 302 comes
// back, and locationHeader(true) resolves /b against the server address.
TEST_F(RequestObjectTest, RedirectsAreLeftToTheTransportWithoutACookieMode) {
  LocalHttpServer server([](const RecordedRequest& q) {
    if (q.target() == "/a") return Reply{test::httpResponse(302, "Found", "Location: /b", "")};
    return test::ok("b");
  });
  RequestObject r(env());
  r.open("GET", server.url("/a"));
  r.sendText();
  EXPECT_EQ(r.responseText(), "b");
  r.setRedirects(false);
  r.open("GET", server.url("/a"));
  r.sendText();
  EXPECT_EQ(r.status(), 302);
  EXPECT_EQ(r.locationHeader(true), server.url("/b"));
}

// Resolution works against the opened address: an absolute path gets :443 for https and :80 for
// http, while 8080 is kept; a relative one joins the last directory with its blanks trimmed; a
// full URL passes unchanged. Only a Location line counts, in any case, so Content-Location alone
// gives an empty result.
TEST_F(RequestObjectTest, LocationHeaderResolution) {
  auto fake = std::make_shared<FakeHttpTransport>();
  useTransport(fake);
  struct Case {
    const char* url;
    const char* head;
    bool resolve;
    const char* expected;
  } cases[] = {
      {"https://secure.test/a/b", "Location: /x", true, "https://secure.test:443/x"},
      {"http://h.test:8080/a/b", "Location: /x", true, "http://h.test:8080/x"},
      {"http://h.test/a/b", "location:  c.html ", true, "http://h.test/a/c.html"},
      {"http://h.test/a/b", "Location: HTTPS://other.test/", true, "HTTPS://other.test/"},
      {"http://h.test/a/b", "Location: /x", false, "/x"},
      {"http://a.cn/p", "Location: /x", true, "http://a.cn:80/x"},  // a short host keeps its name
      {"http://h.test:5/p", "Location: /x", true, "http://h.test:80/x"},
      {"http://h.test/", "Content-Location: /wrong\r\nLocation: /right", true, "http://h.test:80/right"},
      {"http://h.test/", "Content-Location: /wrong", true, ""},
      {"http://h.test/", "X-Other: 1", true, ""},
  };
  for (const auto& c : cases) {
    // Each case queues one 301, and redirects are off so that head stays readable.
    fake->enqueue(FakeHttpTransport::response(301, "Moved", c.head, ""));
    RequestObject r(env());
    r.setRedirects(false);
    r.open("GET", c.url);
    r.sendText();
    EXPECT_EQ(r.locationHeader(c.resolve), c.expected) << c.url << " " << c.head;
  }
}

// receivedCookie reads the last response's Set-Cookie lines in any case and ends a value at ';' or
// the line end. receivedCookies stops at bare=v, the first cookie with no ';', as the jar walk
// does.
TEST_F(RequestObjectTest, ReceivedCookieByName) {
  auto fake = std::make_shared<FakeHttpTransport>();
  useTransport(fake);
  fake->enqueue(FakeHttpTransport::response(
      200, "OK", "Set-Cookie: sid=abc; path=/\r\nset-cookie:tok=t1; HttpOnly\r\nSet-Cookie: bare=v\r\nX-After: q; r",
      ""));
  RequestObject r(env());
  r.open("GET", "http://h.test/");
  r.sendText();
  EXPECT_EQ(r.receivedCookie("sid"), "abc");
  EXPECT_EQ(r.receivedCookie("tok"), "t1");
  EXPECT_EQ(r.receivedCookie("bare"), "v");  // ends with its line, not at a later ";"
  EXPECT_EQ(r.receivedCookie("none"), "");
  EXPECT_EQ(r.receivedCookies(), "sid=abc; tok=t1");
}

TEST_F(RequestObjectTest, CookieStoreOutlivesTheObject) {
  LocalHttpServer server([](const RecordedRequest& q) {
    if (q.target() == "/set") return test::ok("", "Set-Cookie: sid=s1; path=/\r\nSet-Cookie: gone=deleted; path=/");
    return test::ok("");
  });
  {
    RequestObject r(env());
    r.setCookieMode(CookieMode::Store);
    r.open("GET", server.url("/set"));
    r.sendText();
    r.setCookies("extra=e");
  }
  // In Store mode cookies go to this file, which exists with mode 0600 once the object is gone;
  // the later object sends them back, with the deleted cookie stored as an empty value and the
  // cookie from setCookies appended.
  const std::string file = homeFile("cookies.ini");
  ASSERT_TRUE(fileExists(file));
  struct stat st {};
  ::stat(file.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // cookies are credentials

  RequestObject later(env());
  later.setCookieMode(CookieMode::Store);
  later.open("GET", server.url("/use"));
  later.sendText();
  EXPECT_EQ(server.lastRequest().header("Cookie"), "sid=s1; gone=; extra=e");
}

// Names are case-sensitive, so SID and sid are two cookies; values keep quotes, blanks and
// emptiness exactly, and setting an existing name replaces its value in place.
TEST_F(RequestObjectTest, CookieStoreKeepsValuesAndNamesExactly) {
  CookieStore store(homeFile("cookies.ini"));
  const std::string url = "http://127.0.0.1/";
  struct Case {
    const char* name;
    const char* value;
  } cases[] = {
      {"SID", "upper"},  {"sid", "lower"},        {"q", "\"quoted\""}, {"s", "'single'"},
      {"b", " blanks "}, {"Mixed^Name", "caret"}, {"e", ""},
  };
  for (const auto& c : cases) EXPECT_TRUE(store.setCookie(url, c.name, c.value)) << c.name;
  EXPECT_EQ(store.cookiesFor(url), "SID=upper; sid=lower; q=\"quoted\"; s='single'; b= blanks ; Mixed^Name=caret; e=");
  EXPECT_TRUE(store.setCookie(url, "SID", "again"));
  EXPECT_EQ(store.cookiesFor(url), "SID=again; sid=lower; q=\"quoted\"; s='single'; b= blanks ; Mixed^Name=caret; e=");
}

// A file with CRLF lines under a host section is read, and the lookup uses the host alone,
// ignoring port 8080 and the path; the updated SID then comes after lang.
TEST_F(RequestObjectTest, CookieStoreReadsAndUpdatesAnOlderFile) {
  const std::string file = homeFile("cookies.ini");
  ASSERT_TRUE(writeFileAtomic(file, "[127.0.0.1]\r\nSID=old\r\nlang=zh\r\n").ok());
  CookieStore store(file);
  const std::string url = "http://127.0.0.1:8080/x";
  EXPECT_EQ(store.cookiesFor(url), "SID=old; lang=zh");
  EXPECT_TRUE(store.setCookie(url, "SID", "new"));
  EXPECT_EQ(store.cookiesFor(url), "lang=zh; SID=new");
}

// open's third argument true makes the send return at once, and waitForResponse reports whether
// the response came within the wait; for the held /slow request it is false, and status stays 0
// before and after abort.
TEST_F(RequestObjectTest, AsyncSendWaitsAndAborts) {
  LocalHttpServer server([](const RecordedRequest& q) {
    if (q.target() == "/slow") return Reply{"", std::string::npos, true};
    return test::ok("async body");
  });
  RequestObject r(env());
  r.open("GET", server.url("/fast"), true);
  r.sendText();
  EXPECT_TRUE(r.waitForResponse(5));
  EXPECT_EQ(r.responseText(), "async body");

  r.open("GET", server.url("/slow"), true);
  r.sendText();
  EXPECT_FALSE(r.waitForResponse(0));
  EXPECT_EQ(r.status(), 0);
  r.abort();  // returns once the worker has stopped
  EXPECT_EQ(r.status(), 0);
  // Destroying an object while its request runs stops the worker too.
  RequestObject abandoned(env());
  // This object is destroyed at the end of the test, before the server, with its request still
  // held; its destructor stops the worker.
  abandoned.open("GET", server.url("/slow"), true);
  abandoned.sendText();
}

// A copy shares the finished request and sees its response; reset on the copy gives it status 0
// but leaves the original at 200.
TEST_F(RequestObjectTest, CopiesShareTheRequest) {
  LocalHttpServer server([](const RecordedRequest&) { return test::ok("shared"); });
  RequestObject a(env());
  a.open("GET", server.url());
  a.sendText();
  RequestObject b = a;
  EXPECT_EQ(b.responseText(), "shared");
  b.reset();
  EXPECT_EQ(b.status(), 0);
  EXPECT_EQ(a.status(), 200);
}

}  // namespace
}  // namespace mofa
