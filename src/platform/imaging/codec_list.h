// The installed decoders and encoders behind the factory's lists.
#pragma once

#include "platform/imaging/imaging.h"

enum class EncoderKind { None, Jpeg, Png, Bmp };

// Which encoder a class identifier of the encoder list names.
EncoderKind encoderKindOf(const CLSID& clsid);

// A decoder over the stream's picture (InitDecoder already done); upright: it gives a
// JPEG turned by its EXIF orientation.
HRESULT createPictureDecoder(IStream* stream, DecoderInitFlag flags, bool upright,
                             IImageDecoder** decoder);
// An encoder writing to the file at path (created when the picture begins, removed again
// when it does not complete) or to stream.
HRESULT createPictureEncoder(EncoderKind kind, const WCHAR* path, IStream* stream,
                             IImageEncoder** encoder);
