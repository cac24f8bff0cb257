#pragma once

#include "DevicePart.h"
#include "DriverCommand.h"
#include "PaperTape.h"

#include <QStringList>

// Bar codes and images the device prints: programming them, loading images from bitmap files, the marks
// they leave on the tape and the print lines the printer draws them from.
class DeviceGraphics : public DevicePart
{
public:
    // The driver operations this part implements, as the dispatcher calls them.
    static DriverCommands commands();

    DeviceGraphics(DeviceState &state, CommandFrame &frame) : DevicePart(state, frame) {}

    int programBarCode(int textAfter, int textBefore, int alignment, int scaling, int width, int fontSize,
                       int type, int height, const QString &code);
    int programBarCodeDirect(const QString &mask);
    int loadImage(int n, const QString &path);
    int loadImages(const QString &path1, const QString &path2, const QString &path3);
    int setImage(int n);
    int deleteImage(int n);

    // The bar code as printed at the start or at the end of a document (options 38 and 39: its height):
    // its mark on the tape, drawn as the programmed bar code.
    TapeLines barCodeMark(bool start) const;
    // A loaded image as printed: its mark on the tape, drawn as its picture; nothing when image n is not
    // loaded. The picture is kept in the store the first time the image is printed after it was loaded,
    // and the lines that print it refer to it.
    TapeLines imageMark(int n, const QString &title);

private:
    int requireLoadedImage(int n);
    // The programmed bar code as the printer draws it (height factor: option 38 or 39).
    PrintBarCode programmedBarCode(int heightFactor) const;
    // Loaded image n forgets its printed picture (it was loaded again or deleted).
    void forgetPicture(int n) { m_values.set(Key::imagePicture(n), 0); }
};
