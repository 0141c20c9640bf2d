/*
 * Downloads an offered archive into memory and returns it only after its signature verifies.
 * download_update gives HttpClient a handler: on_head refuses non-2xx answers and reserves room
 * from Content-Length, and on_piece reports progress and appends. After the exchange the status,
 * the transfer result and the presence of a head are checked in that order, then on_finish runs
 * and the signature is checked.
 */
#include "update/download.h"

#include <algorithm>
#include <charconv>
#include <new>

#include "update/download_buffer.h"
#include "update/http_client.h"
#include "update/http_client_status_text.h"
#include "update/signature.h"

namespace lomis {
namespace {

// A server may announce any length; memory is set aside up front only up to this.
constexpr uint64_t kMaxReserveBytes = uint64_t{1} << 30;

bool is_success(int status) { return status >= 200 && status <= 299; }

HttpHeaders archive_request_headers(const HttpHeaders& extra) {
  HttpHeaders headers = extra;
  // An Accept header supplied by the caller is kept as given.
  if (!has_header(headers, "Accept")) headers.push_back(HttpHeader{"Accept", "application/octet-stream"});
  return headers;
}

}  // namespace

std::optional<uint64_t> announced_length(std::optional<std::string_view> content_length) {
  if (!content_length) return std::nullopt;
  std::string_view digits = *content_length;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  // "+123" gives 123. "", "-1", " 5" and "12a" give nullopt, and so does "99999999999999999999",
  // through from_chars' overflow error.
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  uint64_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

std::string download_status_error(int status) {
  return "`Download request failed with status: " + status_text(status) + "`";
}

Result<std::vector<uint8_t>> download_update(const UpdateOffer& offer, const DownloadChunkCallback& on_chunk,
                                             const DownloadFinishCallback& on_finish) {
  auto client = HttpClient::create(offer.client);
  if (!client) return std::unexpected(client.error());

  std::vector<uint8_t> bytes;
  std::optional<uint64_t> length;
  HttpBodyHandler handler{
      .on_head =
          [&](const HttpResponseHead& head) {
            // Returning false stops the body; the status is reported after the exchange.
            if (!is_success(head.status)) return false;
            length = announced_length(last_header_value(head.headers, "Content-Length"));
            if (length) {
              try {
                // The reserve is capped at 1 GiB: an announced 5 GiB reserves 1 GiB. An announced
                // length is never used as the body's size.
                reserve_download_buffer(bytes, static_cast<size_t>(std::min(*length, kMaxReserveBytes)));
              } catch (const std::bad_alloc&) {
                // Only a head start; the buffer grows as the pieces come.
              }
            }
            return true;
          },
      .on_piece =
          [&](std::span<const uint8_t> piece) {
            // Progress is reported before the piece is appended.
            if (on_chunk) on_chunk(piece.size(), length);
            append_to_download_buffer(bytes, piece);
            return Status{};
          },
  };
  HttpExchange exchange = client->get(offer.download_url, archive_request_headers(offer.headers), handler);

  // A body refused in on_head comes back as a successful transfer, so the status has to be checked
  // before the transfer result.
  if (exchange.head && !is_success(exchange.head->status)) return fail(download_status_error(exchange.head->status));
  if (!exchange.transfer) return std::unexpected(exchange.transfer.error());
  // A transfer that succeeded without any complete response head still fails.
  if (!exchange.head) return fail("no response from " + offer.download_url.href());

  if (on_finish) on_finish();
  // The whole buffer is verified; on failure the bytes are discarded with the returned error.
  if (auto verified = verify_update_signature(bytes, offer.signature, offer.pubkey); !verified) {
    return std::unexpected(verified.error());
  }
  return bytes;
}

}  // namespace lomis
