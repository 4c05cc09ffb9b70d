// Any byte string either decodes to a bitmap whose writer output decodes again, or is refused.
#include "chart/bitmap_file.h"
#include "common/errors.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try {
        const Bitmap bitmap = DecodeBitmap(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
        if (qint64(bitmap.width()) * bitmap.height() <= 1 << 16) {
            const Bitmap again = DecodeBitmap(EncodeBitmap(bitmap));
            if (again.width() != bitmap.width() || again.height() != bitmap.height())
                std::abort();
        }
    } catch (const VellumError &) {
    }
    return 0;
}
