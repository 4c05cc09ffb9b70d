// Run at configure time: exit 0 when the argument is a valid Bitcoin address.
#include "common/bitcoin_address.h"

int main(int argc, char **argv)
{
    return argc == 2 && IsBitcoinAddress(QString::fromUtf8(argv[1])) ? 0 : 1;
}
