#pragma once

#include <string>
#include <string_view>

#include "host/support/secure_string.h"

// An HTTP proxy on the way to an endpoint.  Its credentials are kept apart
// from its URL, in wiped storage, and never printed.
struct HTTP_Proxy {
  std::string url;  // "http://host:port", without credentials; empty: no proxy
  std::string user;
  secure_string password;

  bool empty() const noexcept { return url.empty(); }
  // The URL with "***@" in place of any credentials: for messages.
  std::string printable() const;
};

// Reads a proxy URL such as "http://user:secret@proxy.example:3128"
// (credentials percent-encoded; without a port, 1080 as curl takes it).
// Only HTTP proxies are taken.  False, with the reason in `why` (which never
// holds the credentials), when the URL is not usable.
bool http_parse_proxy(std::string_view url, HTTP_Proxy& proxy, std::string& why);

// The host-wide proxy, set by the embedding program: it wins over the
// environment for every endpoint.  An empty URL goes back to the
// environment.  False, with the reason, when `url` is not usable (the
// setting then stays as it was).  Thread-safe; sessions take it when they
// are made.
bool http_set_default_proxy(std::string_view url, std::string& why);

// The proxy for an endpoint: the host-wide one, else what the environment
// names for the scheme as curl reads it (https_proxy or HTTPS_PROXY for TLS,
// http_proxy for plain HTTP, then all_proxy or ALL_PROXY), unless no_proxy
// (or NO_PROXY) lists the host.  An unusable URL in the environment is no
// proxy.
HTTP_Proxy http_proxy_for(const std::string& host, bool ssl);

// Whether a no_proxy list exempts `host`: "*" exempts every host; otherwise
// each comma-separated name exempts itself and the names below it
// ("example.com" exempts "www.example.com", not "badexample.com"), and each
// address exempts itself, or its network when written with "/bits".
bool http_no_proxy_matches(std::string_view no_proxy, std::string_view host);
