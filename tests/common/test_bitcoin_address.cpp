/*
 * Runs IsBitcoinAddress over a table of Base58 and bech32 addresses, most refused ones being close
 * variants of valid ones, so that a check of prefix and length alone would fail.
 */
#include "common/bitcoin_address.h"
#include "support/domain_support.h"

#include <gtest/gtest.h>

TEST(BitcoinAddress, ChecksumsDecide)
{
    // Witness version 0 needs the bech32 checksum and version 1 bech32m, so each is also tried
    // with the other's. Upper case throughout is accepted but mixed case is not; the test
    // network's tb prefix passes while ltc does not. Base58 has no digit 0.
    const struct {
        const char *address;
        bool valid;
    } cases[] = {
        // BIP 173 / BIP 350 test vectors and well-known addresses.
        {"bc1qar0srrr7xfkvy5l643lydnw9re59gtzzwf5mdq", true},
        {"BC1QW508D6QEJXTDG4Y5R3ZARVARY0C5XW7KV8F3T4", true},
        {"bc1qrp33g0q5c5txsp9arysrx4k6zdkfs4nce4xj0gdcccefvpysxf3qccfmv3", true},
        {"bc1p0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7vqzk5jj0", true},
        {"tb1qw508d6qejxtdg4y5r3zarvary0c5xw7kxpjzsx", true},
        {"1BvBMSEYstWetqTFn5Au4m4GFg7xJaNVN2", true},
        {"3J98t1WpEZ73CNmQviecrnyiWrnqRhWNLy", true},
        {"bc1qvellumsky0torvane0donations0q7x3k9mdl5", false}, // 'b', 'i', 'o' are no bech32 letters
        {"bc1qar0srrr7xfkvy5l643lydnw9re59gtzzwf5mdr", false}, // one letter changed
        {"bc1pw508d6qejxtdg4y5r3zarvary0c5xw7kw508d6qejxtdg4y5r3zarvary0c5xw7kt5nd6y", true},
        {"bc1p0xlxvlhemja6c4dqv22uapctqupfhlxm9h8z3k2e72q4k9hcz7vqh2y7hd", false}, // bech32 for v1
        {"bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kemeawh", false}, // bech32m for v0
        {"Bc1qar0srrr7xfkvy5l643lydnw9re59gtzzwf5mdq", false}, // mixed case
        {"1BvBMSEYstWetqTFn5Au4m4GFg7xJaNVN3", false},
        {"1BvBMSEYstWetqTFn5Au4m4GFg7xJaNVN", false},
        {"0BvBMSEYstWetqTFn5Au4m4GFg7xJaNVN2", false},
        {"", false},
        {"ltc1qar0srrr7xfkvy5l643lydnw9re59gtzzwf5mdq", false},
    };
    // The address is printed on failure to identify its row.
    for (const auto &c : cases)
        EXPECT_EQ(IsBitcoinAddress(QString::fromLatin1(c.address)), c.valid) << c.address;
}
