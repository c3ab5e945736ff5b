#pragma once
// The text of a listing as the reader sees it. A listing saved by Windows
// PowerShell's ">" is UTF-16, little-endian with a byte order mark; it reads
// as the same listing in UTF-8. A UTF-8 byte order mark is passed over. Any
// other listing passes unchanged.

#include "mendbin/listing/listing_reader.h"

namespace mendbin {

/// A source that gives the text of the listing read from `raw` (from its
/// start): UTF-8 for a UTF-16 listing, the bytes unchanged otherwise. A
/// UTF-16 unit that pairs with nothing, and an odd last byte, read as U+FFFD.
/// Read errors of `raw` pass through.
ListingSource listingText(ListingSource raw);

}  // namespace mendbin
