// The HTTP settings: stored values, defaults from the system's proxy, and what clients receive.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>

#include "Kel/KelIdHTTP.h"
#include "app/UnitHTTPSettings.h"
#include "platform/Headless.h"
#include "platform/System.h"
#include "support/TempDir.h"

namespace {

struct ProxyCase {
  std::string List;
  std::string Host;
  std::string Port;
};
void PrintTo(const ProxyCase& c, std::ostream* os) { *os << "\"" << c.List << "\""; }

class ProxyListTest : public ::testing::TestWithParam<ProxyCase> {};

TEST_P(ProxyListTest, HostAndPortForHttp) {
  const TProxyHostPort r = ProxyForProtocol(GetParam().List, "http");
  EXPECT_EQ(r.Host, GetParam().Host);
  EXPECT_EQ(r.Port, GetParam().Port);
}

INSTANTIATE_TEST_SUITE_P(Lists, ProxyListTest,
                         ::testing::Values(ProxyCase{"proxy:8080", "proxy", "8080"},
                                           ProxyCase{"http=p1:80 ftp=p2:21", "p1", "80"},
                                           ProxyCase{"ftp=p2:21  HTTP=p1:81", "p1", "81"},
                                           ProxyCase{"http=p1:80", "http=p1", "80"},  // one entry: taken whole
                                           ProxyCase{"ftp=p2:21 https=p3:443", "", ""}, ProxyCase{"", "", ""},
                                           ProxyCase{"proxyhost", "proxyhost", ""},
                                           ProxyCase{" proxy:3128 ", "proxy", "3128"},
                                           ProxyCase{"proxy : 3128", "", ""},  // three entries, none for http
                                           ProxyCase{"http=p1 ftp=p2:21", "p1", ""}));

class HTTPSettingsTest : public ::testing::Test {
 protected:
  HTTPSettingsTest() : Ini(Dir.File("Settings.ini"), true) {}
  void Store(const std::string& text) { Dir.Write("Settings.ini", "[FormHTTPSettings]\n" + text); }
  TempDir Dir;
  TIniFile Ini;
  platform::FixedNetwork System;
};

TEST_F(HTTPSettingsTest, FreshInstallationUsesTheSystemProxy) {
  System.List = "proxy:8080";
  System.Username = "sysuser";
  System.Password = "syspass";
  TFormHTTPSettings settings(Ini, &System);
  EXPECT_EQ(settings.EditServer.Text, "proxy");
  EXPECT_EQ(settings.EditPort.Text, "8080");
  EXPECT_EQ(settings.EditUsername.Text, "sysuser");
  EXPECT_EQ(settings.EditPassword.Text, "syspass");
  EXPECT_FALSE(settings.EditBasicAuth.Checked);
  THTTPClient client;
  settings.ApplyTo(client);
  EXPECT_EQ(client.ProxyParams.ProxyServer, "proxy");
  EXPECT_EQ(client.ProxyParams.ProxyPort, 8080);
  EXPECT_EQ(client.ProxyParams.ProxyUsername, "sysuser");
  EXPECT_EQ(client.ProxyParams.ProxyPassword, "syspass");
  EXPECT_FALSE(client.ProxyParams.BasicAuthentication);
  EXPECT_FALSE(std::filesystem::exists(Dir.File("Settings.ini")));  // nothing stored by creation
}

TEST_F(HTTPSettingsTest, NoSystemProxyLeavesDirectConnections) {
  TFormHTTPSettings settings(Ini, &System);
  EXPECT_EQ(settings.EditServer.Text, "");
  EXPECT_EQ(settings.EditPort.Text, "0");
  TProxyParams params;
  settings.ApplyTo(params);
  EXPECT_EQ(params.ProxyServer, "");
  EXPECT_EQ(params.ProxyPort, 0);
}

TEST_F(HTTPSettingsTest, StoredValuesWinEmptyOnesTakeTheSystems) {
  System.List = "http=sys:3128 ftp=other:21";
  System.Username = "sysuser";
  System.Password = "syspass";
  Store("EditServer.Text=mine\nEditPort.Text=0\nEditUsername.Text=\nEditPassword.Text=own\nEditBasicAuth.Checked=7\n");
  TFormHTTPSettings settings(Ini, &System);
  EXPECT_EQ(settings.EditServer.Text, "mine");
  EXPECT_EQ(settings.EditPort.Text, "3128");
  EXPECT_EQ(settings.EditUsername.Text, "sysuser");
  EXPECT_EQ(settings.EditPassword.Text, "own");
  EXPECT_TRUE(settings.EditBasicAuth.Checked);

  Store("EditServer.Text=\nEditPort.Text=9000\n");
  TFormHTTPSettings second(Ini, &System);
  EXPECT_EQ(second.EditServer.Text, "sys");
  EXPECT_EQ(second.EditPort.Text, "9000");
}

TEST_F(HTTPSettingsTest, AFailingSystemQueryLeavesTheFieldEmpty) {
  struct Broken : platform::FixedNetwork {
    std::string ProxyList() override { throw std::runtime_error("no proxy settings"); }
  } broken;
  broken.Username = "u";
  TFormHTTPSettings settings(Ini, &broken);
  EXPECT_EQ(settings.EditServer.Text, "");
  EXPECT_EQ(settings.EditPort.Text, "0");
  EXPECT_EQ(settings.EditUsername.Text, "u");
}

TEST_F(HTTPSettingsTest, OkStoresEveryKeyPrivately) {
  TFormHTTPSettings settings(Ini, &System);
  const bool ok = settings.Run([](TFormHTTPSettings& dialog) {
    dialog.EditServer.Text = "p";
    dialog.EditPort.Text = "3128";
    dialog.EditUsername.Text = "u";
    dialog.EditPassword.Text = "pw";
    dialog.EditBasicAuth.Checked = true;
    dialog.EditTimeout.Text = "15";
    dialog.EditMaxPageSize.Text = "1048576";
    dialog.EditNoProxy.Text = ".intra, 10.0.0.0/8";
    dialog.EditMaxAddresses.Text = "0";
    dialog.EditMaxQueue.Text = "50000";
    return true;
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(ReadFileText(Dir.File("Settings.ini")),
            "[FormHTTPSettings]\nEditServer.Text=p\nEditPort.Text=3128\nEditUsername.Text=u\n"
            "EditPassword.Text=pw\nEditBasicAuth.Checked=1\nEditTimeout.Text=15\nEditMaxPageSize.Text=1048576\n"
            "EditMaxAddresses.Text=0\nEditMaxQueue.Text=50000\nEditNoProxy.Text=.intra, 10.0.0.0/8\n");
  struct stat st {};
  ASSERT_EQ(stat(Dir.File("Settings.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  THTTPClient client;
  settings.ApplyTo(client);
  EXPECT_EQ(client.ProxyParams.ProxyServer, "p");
  EXPECT_EQ(client.ProxyParams.NoProxy, ".intra, 10.0.0.0/8");
  EXPECT_TRUE(client.ProxyParams.BasicAuthentication);
  EXPECT_EQ(client.Limits.Timeout, std::chrono::seconds(15));
  EXPECT_EQ(client.Limits.MaxPageSize, 1048576);
  EXPECT_EQ(settings.MaxAddresses(), 0);
  EXPECT_EQ(settings.MaxQueue(), 50000);
}

TEST_F(HTTPSettingsTest, LimitsDefaultWhenAbsentOrNotPositiveNumbers) {
  struct Case {
    const char* stored;
    long long timeoutMs;
    int64_t maxPageSize;
  };
  const Case cases[] = {
      {"", 60000, 33554432},
      {"EditTimeout.Text=90\nEditMaxPageSize.Text=1000\n", 90000, 1000},
      {"EditTimeout.Text=0.5\n", 500, 33554432},
      {"EditTimeout.Text=0\nEditMaxPageSize.Text=0\n", 60000, 33554432},
      {"EditTimeout.Text=-3\nEditMaxPageSize.Text=lots\n", 60000, 33554432},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    Store(c.stored);
    TFormHTTPSettings settings(Ini, &System);
    THTTPClient client;
    settings.ApplyTo(client);
    EXPECT_EQ(client.Limits.Timeout.count(), c.timeoutMs);
    EXPECT_EQ(client.Limits.MaxPageSize, c.maxPageSize);
    EXPECT_EQ(settings.Limits().Timeout.count(), c.timeoutMs);
  }
}

TEST_F(HTTPSettingsTest, CancelKeepsEditsUntilTheNextShowing) {
  Store("EditServer.Text=stored\nEditPort.Text=8080\n");
  TFormHTTPSettings settings(Ini, &System);
  const std::string before = ReadFileText(Dir.File("Settings.ini"));
  EXPECT_FALSE(settings.Run([](TFormHTTPSettings& dialog) {
    dialog.EditServer.Text = "edited";
    return false;
  }));
  EXPECT_EQ(ReadFileText(Dir.File("Settings.ini")), before);
  THTTPClient client;
  settings.ApplyTo(client);
  EXPECT_EQ(client.ProxyParams.ProxyServer, "edited");  // the next requests use the edit

  std::string shown;
  settings.Run([&](TFormHTTPSettings& dialog) {
    shown = dialog.EditServer.Text;
    return false;
  });
  EXPECT_EQ(shown, "stored");
}

TEST_F(HTTPSettingsTest, SystemProxyFromTheEnvironment) {
  const char* old = std::getenv("http_proxy");
  const std::string saved = old ? old : "";
  const char* oldNo = std::getenv("no_proxy");
  const std::string savedNo = oldNo ? oldNo : "";
  setenv("http_proxy", "http://me:p%40ss@proxy.example:3128/", 1);
  setenv("no_proxy", "localhost,.intra.example", 1);
  platform::SystemNetwork network;
  TFormHTTPSettings settings(Ini, &network);
  if (old) setenv("http_proxy", saved.c_str(), 1);
  else unsetenv("http_proxy");
  if (oldNo) setenv("no_proxy", savedNo.c_str(), 1);
  else unsetenv("no_proxy");
  EXPECT_EQ(settings.EditServer.Text, "proxy.example");
  EXPECT_EQ(settings.EditPort.Text, "3128");
  EXPECT_EQ(settings.EditUsername.Text, "me");
  EXPECT_EQ(settings.EditPassword.Text, "p@ss");
  EXPECT_EQ(settings.EditNoProxy.Text, "localhost,.intra.example");
  TProxyParams params;
  settings.ApplyTo(params);
  EXPECT_EQ(params.NoProxy, "localhost,.intra.example");
}

TEST_F(HTTPSettingsTest, TheSecureProxyServesWhenNoOtherIsSet) {
  std::vector<std::pair<std::string, std::string>> saved;
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"}) {
    const char* v = std::getenv(name);
    saved.emplace_back(name, v ? v : "\x01");
    unsetenv(name);
  }
  setenv("HTTPS_PROXY", "http://secure.example:8443", 1);
  setenv("NO_PROXY", ".intra", 1);
  platform::SystemNetwork network;
  TFormHTTPSettings settings(Ini, &network);
  for (const auto& [name, value] : saved) {
    if (value == "\x01") unsetenv(name.c_str());
    else setenv(name.c_str(), value.c_str(), 1);
  }
  EXPECT_EQ(settings.EditServer.Text, "secure.example");
  EXPECT_EQ(settings.EditPort.Text, "8443");
  EXPECT_EQ(settings.EditNoProxy.Text, ".intra");
}

TEST_F(HTTPSettingsTest, AStoredNoProxyListWinsOverTheSystemOne) {
  System.NoProxy = "system.example";
  TFormHTTPSettings fresh(Ini, &System);
  EXPECT_EQ(fresh.EditNoProxy.Text, "system.example");
  Store("EditNoProxy.Text=mine.example\n");
  TFormHTTPSettings stored(Ini, &System);
  EXPECT_EQ(stored.EditNoProxy.Text, "mine.example");
}

TEST_F(HTTPSettingsTest, WorkersReadWhileTheDialogChanges) {
  TFormHTTPSettings settings(Ini, &System);
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::thread worker([&] {
    while (!stop) {
      TProxyParams params;
      settings.ApplyTo(params);
      // Every snapshot is one of the two whole value sets.
      if (!(params.ProxyServer.empty() && params.ProxyPort == 0) &&
          !(params.ProxyServer == "a-long-proxy-name" && params.ProxyPort == 8080))
        ++torn;
    }
  });
  for (int i = 0; i < 2000; ++i) {
    THTTPSettingsValues v;
    if (i % 2 == 0) {
      v.Server = "a-long-proxy-name";
      v.Port = "8080";
    }
    settings.SetValues(v);
  }
  stop = true;
  worker.join();
  EXPECT_EQ(torn, 0);
}

}  // namespace
