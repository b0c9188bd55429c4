// qingcloud-agent config: the host-wide settings kept in the home folder.
#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

#include "host/http/http_proxy.h"
#include "tools/agent/command_entry.h"
#include "tools/agent/commands.h"
#include "tools/agent/host_session.h"
#include "tools/agent/proxy_choice.h"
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

std::string misuse(const Arg_Reader& a) {
  const std::vector<std::string>& w = a.words();
  const bool set = w.size() == 3 && w[0] == "set" && w[1] == "proxy";
  const bool unset = w.size() == 2 && w[0] == "unset" && w[1] == "proxy";
  const bool show = w.size() == 1 && w[0] == "show";
  return set || unset || show ? std::string() : "want set proxy URL, unset proxy or show";
}

int config(Command_Context& c) {
  const std::vector<std::string>& w = c.args.words();
  const bool set = w[0] == "set", show = w[0] == "show";
  std::string error;
  Agent_Home& home = c.session->home();
  secure_string url;
  if (show) {
    if (!home.setting("proxy", url, error)) return c.fail(EXIT_FAILED, error);
    HTTP_Proxy proxy;
    std::string why;
    std::printf("proxy %s\n", url.empty() ? "(none: the environment's)"
                              : http_parse_proxy({url.data(), url.size()}, proxy, why)
                                  ? printable(proxy.printable()).c_str()
                                  : ("(unusable: " + why + ")").c_str());
    return EXIT_OK;
  }
  if (set) {
    if (w[2] == "-") {
      if (!read_address(url, error)) return c.fail(EXIT_BAD_USAGE, error);
    } else {
      if (!no_password_in_argument(w[2], "the proxy address", error))
        return c.fail(EXIT_BAD_USAGE, error);
      url.assign(w[2].data(), w[2].size());
    }
    HTTP_Proxy proxy;
    std::string why;
    if (!http_parse_proxy({url.data(), url.size()}, proxy, why))
      return c.fail(EXIT_BAD_USAGE, "unusable proxy: " + why);
  }
  if (!home.set_setting("proxy", url, error)) return c.fail(EXIT_FAILED, error);
  return EXIT_OK;
}

}  // namespace

const Command_Entry CONFIG_COMMAND = {
    "config",     "set the host-wide settings kept in the home folder (the proxy)",
    USAGE,        EXAMPLE,
    {},           {},
    HOST_OPTIONS, Needs::HOME,
    false,        config,
    misuse};
