// The one-call download's options, the same for both clients.
#include "http/download.hpp"

Bytes http_download(const Text& url, const DownloadOptions& options) {
  ExchangeFailure failure = ExchangeFailure::connect;
  int status = 0;
  BodyCut cut;
  Bytes body = http_download_system(url, failure, status, cut);
  if (options.failure) *options.failure = failure;
  if (options.http_status) *options.http_status = status;
  if (options.cut) *options.cut = cut;
  return body;
}
