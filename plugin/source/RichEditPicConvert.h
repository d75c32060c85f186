// Chat text <-> rich-edit content. In chat text a face is the byte 0x0B
// followed by (face index + 32); in a rich edit it is an embedded static OLE
// picture whose user value is the face index. A received 0x07 and the byte
// after it are dropped. User-interface thread (the rich edits' thread).
//
// A picture that cannot be made or inserted is logged and left out; nothing
// here throws.
#pragma once

#include <windows.h>

#include <string>

class CRichEditPicConvert {
 public:
  virtual ~CRichEditPicConvert() = default;

  // The picture file of face `index`: "res\emote\<index + 1>.jpg", the file
  // that the face library numbers for that face.
  virtual std::string GetFacePath(int index);

  // Writes `text` into `richEdit` with face codes as pictures, reading at
  // most `limit` bytes (a character or code cut by the limit is left out).
  // With `selStart` >= 0 the range selStart..selEnd is replaced first;
  // otherwise the text goes at the current selection.
  void TextToRichEdit(const std::string& text, std::size_t limit, HWND richEdit, long selStart, long selEnd);
  // The text between `start` and `end` (end < start: the end of the text)
  // with every picture written as its face code; GBK bytes.
  std::string RichEditToText(HWND richEdit, long start, long end);

  // Loads the picture file (no temporary file) and inserts it at the
  // selection; false when it could not be loaded or inserted.
  bool InsertFacePicture(HWND richEdit, const std::string& file, int index);
  // Inserts a copy of `bitmap` at the selection as a static OLE picture with
  // `index` as its user value; false (logged) on failure.
  bool InsertBitmap(HWND richEdit, HBITMAP bitmap, int index);
};

// The process-wide converter.
CRichEditPicConvert& GetPicConvert();

// The face code bytes of chat text.
const char kFaceCodeByte = 0x0B;
const char kDropCodeByte = 0x07;
const int kFaceCodeOffset = 32;
