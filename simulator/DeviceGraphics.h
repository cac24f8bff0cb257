#pragma once

#include "DevicePart.h"

#include <QStringList>

// Bar codes and images the device prints: programming them, loading images from bitmap files, and the
// marks they leave on the tape.
class DeviceGraphics : public DevicePart
{
public:
    DeviceGraphics(DeviceState &state, CommandFrame &frame) : DevicePart(state, frame) {}

    int programBarCode(int textAfter, int textBefore, int alignment, int scaling, int width, int fontSize,
                       int type, int height, const QString &code);
    int programBarCodeDirect(const QString &mask);
    int loadImage(int n, const QString &path);
    int loadImages(const QString &path1, const QString &path2, const QString &path3);
    int setImage(int n);
    int deleteImage(int n);

    // The bar code as printed at the start or at the end of a document (options 38 and 39: its height).
    QStringList barCodeMark(bool start) const;
    // A loaded image as printed; nothing when image n is not loaded.
    QStringList imageMark(int n, const QString &title) const;

private:
    int requireLoadedImage(int n);
};
