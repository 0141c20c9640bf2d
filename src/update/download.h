#pragma once
// Fetching an offered update archive and proving it with the release key.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "update/update_offer.h"

namespace lomis {

// Called for every piece of the body as it arrives: its length, and the length the
// response announced (nullopt when it announced none that can be read).
using DownloadChunkCallback = std::function<void(size_t chunk_length, std::optional<uint64_t> content_length)>;
// Called once after the last piece, before the signature is checked.
using DownloadFinishCallback = std::function<void()>;

// Returns the archive bytes only once their signature verified with the offer's key;
// nothing is written to disk. Blocks on the network: run it on a task thread.
Result<std::vector<uint8_t>> download_update(const UpdateOffer& offer, const DownloadChunkCallback& on_chunk,
                                             const DownloadFinishCallback& on_finish);

// Decimal digits, optionally after one "+", that fit 64 bits; anything else
// announces nothing. Only reported to the chunk callback, never trusted for the body.
std::optional<uint64_t> announced_length(std::optional<std::string_view> content_length);

// "`Download request failed with status: 404 Not Found`", backquotes included.
std::string download_status_error(int status);

}  // namespace lomis
