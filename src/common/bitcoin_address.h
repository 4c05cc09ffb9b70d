#pragma once

#include <QString>

// True for a Bitcoin address whose checksum holds: a segwit address (bech32 for version 0,
// bech32m for later versions, "bc" or "tb"), or a base58check address (P2PKH or P2SH, main or
// test network).
bool IsBitcoinAddress(const QString &address);
