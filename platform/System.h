// The operating system's side of the platform, shared by the desktop program and the headless one.
#pragma once

#include <string>

#include "platform/Platform.h"

namespace platform {

// Network state from the system: connected when an interface other than loopback is up;
// the proxy from the http_proxy / HTTP_PROXY environment variable (else https_proxy /
// HTTPS_PROXY), the hosts without it from no_proxy / NO_PROXY.
class SystemNetwork : public Network {
 public:
  bool IsConnected() override;
  std::string ProxyList() override;
  std::string ProxyUsername() override;
  std::string ProxyPassword() override;
  // no_proxy / NO_PROXY.
  std::string NoProxyList() override;
};

// Folders of this user and of the running program (XDG base directories).
class SystemPaths : public Paths {
 public:
  // `appFolder` overrides the folder of the shipped files (tests use a temporary folder); by
  // default it is ShippedFilesFolder of the running program's folder.
  explicit SystemPaths(std::string appFolder = std::string());
  std::string AppFolder() override;
  std::string UserDataFolder() override;
  std::string ConfigFolder() override;
  std::string CacheFolder() override;
  bool UserFilesBesideProgram() override;

 private:
  bool Given_;
  std::string AppFolder_;
};

// The folder that holds the running executable.
std::string ExecutableFolder();
// Where the program's shipped files are: beside the program when its dictionary lies there (a
// build folder, a copy kept together), else the installed data folder ../share/tessaly beside
// its bin folder; the program's folder when neither exists.
std::string ShippedFilesFolder(const std::string& programFolder);

// The parts of a proxy address such as "http://user:pass@proxy:8080/".
struct ProxyAddress {
  std::string HostPort;  // "proxy:8080", as a proxy list holds it
  std::string Username;
  std::string Password;
};
ProxyAddress ParseProxyAddress(const std::string& text);

}  // namespace platform
