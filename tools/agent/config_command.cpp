// qingcloud-agent config: the host-wide settings kept in the home folder.
#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

#include "host/http/http_proxy.h"
#include "tools/agent/commands.h"
#include "tools/agent/host_session.h"
#include "tools/agent/proxy_argument.h"
#include "tools/agent/secret_prompt.h"
#include "tools/agent/terminal_text.h"

namespace {

const char* const USAGE =
    "usage: qingcloud-agent config set proxy URL|-\n"
    "       qingcloud-agent config unset proxy\n"
    "       qingcloud-agent config show\n"
    "Keeps the host-wide settings in the home folder (config.json, mode 0600).  \"proxy\"\n"
    "is the HTTP proxy through which every command and serve reach the platform; it\n"
    "wins over the proxy variables of the environment, and --proxy wins over it.\n"
    "With \"-\" the address is read from standard input (asked for without echo on a\n"
    "terminal), so that a password in it stays off the command line.  show prints it\n"
    "with its credentials masked.\n\n"
    "options:\n";

const char* const EXAMPLE =
    "\nexample:\n"
    "  qingcloud-agent config set proxy http://proxy.example:3128\n"
    "  qingcloud-agent config set proxy -        # http://user:password@proxy.example:3128\n";

// The address from standard input: asked for on a terminal, else one line.
bool read_address(secure_string& url, std::string& error) {
  if (::isatty(0)) return ask_secret(0, "Proxy address: ", url, error);
  std::string line;
  std::getline(std::cin, line);
  url.assign(line.data(), line.size());
  secure_wipe(&line[0], line.capacity());
  while (!url.empty() && (url.back() == '\r' || url.back() == '\n'))
    url.pop_back();
  if (url.empty()) error = "no proxy address on standard input";
  return !url.empty();
}

}  // namespace

int config_command(const Command_Args& args) {
  Arg_Reader a(args, with_host_options({}), with_host_flags({}));
  if (!a.ok())
    return host_fail("config", HOST_BAD_USAGE, a.error() + " (see qingcloud-agent config --help)");
  if (a.has("--help")) {
    std::printf("%s%s%s", USAGE, HOST_OPTIONS_USAGE, EXAMPLE);
    return HOST_OK;
  }
  const std::vector<std::string>& w = a.words();
  const bool set = w.size() == 3 && w[0] == "set" && w[1] == "proxy";
  const bool unset = w.size() == 2 && w[0] == "unset" && w[1] == "proxy";
  const bool show = w.size() == 1 && w[0] == "show";
  if (!set && !unset && !show)
    return host_fail("config", HOST_BAD_USAGE,
                     "want set proxy URL, unset proxy or show (see qingcloud-agent config --help)");

  Host_Session session;
  std::string error;
  if (!session.open(a, false, error)) return host_fail("config", HOST_BAD_USAGE, error);
  Agent_Home& home = session.home();
  secure_string url;
  if (show) {
    if (!home.setting("proxy", url, error)) return host_fail("config", HOST_FAILED, error);
    HTTP_Proxy proxy;
    std::string why;
    std::printf("proxy %s\n", url.empty() ? "(none: the environment's)"
                              : http_parse_proxy({url.data(), url.size()}, proxy, why)
                                  ? printable(proxy.printable()).c_str()
                                  : ("(unusable: " + why + ")").c_str());
    return HOST_OK;
  }
  if (set) {
    if (w[2] == "-") {
      if (!read_address(url, error)) return host_fail("config", HOST_BAD_USAGE, error);
    } else {
      if (!no_password_in_argument(w[2], "the proxy address", error))
        return host_fail("config", HOST_BAD_USAGE, error);
      url.assign(w[2].data(), w[2].size());
    }
    HTTP_Proxy proxy;
    std::string why;
    if (!http_parse_proxy({url.data(), url.size()}, proxy, why))
      return host_fail("config", HOST_BAD_USAGE, "unusable proxy: " + why);
  }
  if (!home.set_setting("proxy", url, error)) return host_fail("config", HOST_FAILED, error);
  return HOST_OK;
}
