#include "chart/bitmap_file.h"
#include "common/errors.h"
#include "support/test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(Bitmap, Placeholder) { SUCCEED(); }
