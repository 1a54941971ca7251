// URLs: rt::Url (parse, parts, resolution, query) and the percent codecs of rt::url.
// Input: a URL, then (after a newline) a reference to resolve against it.
#include "fuzz/FuzzTarget.h"
#include "rt/net/Url.h"
#include "rt/net/UrlCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string whole = parlo::fuzz::text(data, size);
  const auto [a, b] = parlo::fuzz::split(whole);
  if (auto u = rt::Url::parse(a)) {
    (void)u->text();
    (void)u->scheme();
    (void)u->host();
    (void)u->zoneId();
    (void)u->port();
    (void)u->path();
    (void)u->query();
    (void)u->fragment();
    (void)u->hasUserInfo();
    if (auto r = u->resolve(b)) (void)r->text();
    rt::Url copy = *u;
    copy.appendQuery(b);
    (void)copy.text();
  }
  const std::string enc = rt::url::encodeComponent(whole);
  auto dec = rt::url::decodeComponent(enc);
  if (!dec || *dec != whole) __builtin_trap();  // encoding round-trips
  (void)rt::url::decodeComponent(whole);
  (void)rt::url::decodeURI(whole);
  (void)rt::url::decodeLenient(whole);
  (void)rt::url::decodeForm(whole);
  (void)rt::url::scheme(a);
  (void)rt::url::resolve(a, b);
  (void)rt::url::appendQuery(a, b);
  (void)rt::url::filePath(a);
  (void)rt::url::fileUrl("/" + b);
  return 0;
}
