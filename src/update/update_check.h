#pragma once
// Asking the release store whether a newer release exists.

#include <optional>

#include "base/result.h"
#include "update/update_check_context.h"
#include "update/update_offer.h"

namespace lomis {

// Tries the endpoints in order until one serves a usable manifest. Returns the
// offer of a newer release, nullopt when there is none, or the error that ended the
// check. Blocks on the network: run it on a task thread. Nothing but the requests
// happens; two checks may run at once.
Result<std::optional<UpdateOffer>> check_for_update(const UpdateCheckContext& context);

}  // namespace lomis
