// CXPLAudioEditor and CXPLVideoEditor: the editors of audio (editor id 100) and video (158)
// units: media type, title, sizes, the media file, the audio icon, the video poster, rotation
// and border, the inside of the unit's element, and the files' and poster's remap when the
// unit's page is copied.
//
// Files: SetFile takes a local file as the media file's pending data; it is read and stored
// in the package at the next save, at a location made below the unit's resource folder when
// the unit has none yet.
#pragma once
#include "engine/base/DKFile.h"
#include "engine/editing/CXPLGraphicUnitEditor.h"
#include "engine/interactive/CXPLMediaAndAnimation.h"

// Refusals and site codes of the audio and video editors (module 2088).
enum : long {
  XPLR_MED_AUDIO_NOFILE = 1241,  // an audio unit without a media file location
  XPLR_MED_VIDEO_NOFILE = 1104,  // a video unit without one
  XPLR_MED_AUDIO_SETFILE = 20880060,
  XPLR_MED_AUDIO_ATTRS = 20880082,
  XPLR_MED_AUDIO_TYPE = 20880089,
  XPLR_MED_AUDIO_TYPE_DEFAULT = 20880091,
  XPLR_MED_AUDIO_SONG = 20880098,
  XPLR_MED_AUDIO_SPEAKER = 20880101,
  XPLR_MED_AUDIO_ICON = 20880104,  // an icon type with no text in the file
  XPLR_MED_AUDIO_TITLE = 20880109,
  XPLR_MED_AUDIO_FACE = 20880116,
  XPLR_MED_AUDIO_UNITWIDTH = 20880123,
  XPLR_MED_AUDIO_UNITHEIGHT = 20880126,
  XPLR_MED_AUDIO_ELEMS = 20880129,
  XPLR_MED_AUDIO_FILE = 20880136,
  XPLR_MED_VIDEO_SETFILE = 20880179,
  XPLR_MED_VIDEO_ATTRS = 20880266,
  XPLR_MED_VIDEO_TYPE = 20880273,
  XPLR_MED_VIDEO_TYPE_DEFAULT = 20880275,
  XPLR_MED_VIDEO_TITLE = 20880280,
  XPLR_MED_VIDEO_WIDTH = 20880284,
  XPLR_MED_VIDEO_HEIGHT = 20880288,
  XPLR_MED_VIDEO_UNITWIDTH = 20880294,
  XPLR_MED_VIDEO_UNITHEIGHT = 20880297,
  XPLR_MED_VIDEO_ROTATE = 20880302,
  XPLR_MED_VIDEO_ELEMS = 20880304,
  XPLR_MED_VIDEO_FILE = 20880311,
  XPLR_MED_POSTER_START = 20880317,
  XPLR_MED_POSTER_IMAGE = 20880320,
  XPLR_MED_POSTER_LOCAL = 20880324,
  XPLR_MED_POSTER_END = 20880327,
  XPLR_MED_BORDER_START = 20880333,
  XPLR_MED_BORDER_BS = 20880348,
  XPLR_MED_BORDER_BCS = 20880353,
  XPLR_MED_BORDER_BC_START = 20880356,
  XPLR_MED_BORDER_BC_VALUE = 20880359,
  XPLR_MED_BORDER_BC_END = 20880361,
  XPLR_MED_BORDER_END = 20880364,
};

typedef int XEK_VIDEOPOSTER_TYPE;  // 1 the player's own picture, 0 none

class IXEKAudioEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKAudioEditor() = default;
  virtual void SetType(const wchar_t* type) = 0;
  virtual void SetTitle(const wchar_t* title) = 0;
  virtual void SetIconType(DK_AUDIOICON_TYPE type) = 0;
  /// Not supported: 3, the face unchanged.
  virtual long SetCustomFace(const __DKFILEINFO& info) = 0;
  virtual void SetUnitWidth(double width) = 0;
  virtual void SetUnitHeight(double height) = 0;
  /// The local file at path becomes the sound, read at the next save.
  virtual long SetFile(const wchar_t* path) = 0;
};

class IXEKVideoEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKVideoEditor() = default;
  virtual void SetType(const wchar_t* type) = 0;
  virtual void SetTitle(const wchar_t* title) = 0;
  virtual void SetWidth(int width) = 0;
  virtual void SetHeight(int height) = 0;
  virtual void SetUnitWidth(double width) = 0;
  virtual void SetUnitHeight(double height) = 0;
  virtual void SetRotate(int degrees) = 0;
  virtual long SetFile(const wchar_t* path) = 0;
  /// 1 or 0 makes a poster without an image (local flag true or false); others change nothing.
  virtual void SetPosterType(XEK_VIDEOPOSTER_TYPE type) = 0;
  /// The image unit (borrowed, in the document's resources) becomes the poster; null clears it.
  virtual long SetPosterImage(CXPLGraphicUnit* image) = 0;
  virtual long SetBorder(const __XEK_VIDEOBORDER& border) = 0;
};

class CXPLAudioEditor : public CXPLGraphicUnitEditor, public IXEKAudioEditor {
 public:
  explicit CXPLAudioEditor(CXPLObject* audio);

  /// 100 this interface, 122 the graphic unit editor's, 20 the audio (null without one).
  void* QueryInterface(XEK_IID id) override;
  long DoChangeForMove(const __XPLPAGEMOVEPARAM& param, const __XPLPAGEMOVEVAR& var) override;
  /// 0, 5 without a writer, 1241 without a media file (after the attributes and the graphic
  /// unit's elements), or the site codes above.
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) override;

  void SetType(const wchar_t* type) override;
  void SetTitle(const wchar_t* title) override;
  void SetIconType(DK_AUDIOICON_TYPE type) override;
  long SetCustomFace(const __DKFILEINFO& info) override;
  void SetUnitWidth(double width) override;
  void SetUnitHeight(double height) override;
  long SetFile(const wchar_t* path) override;

 private:
  CXPLAudio* Audio() const;
};

class CXPLVideoEditor : public CXPLGraphicUnitEditor, public IXEKVideoEditor {
 public:
  explicit CXPLVideoEditor(CXPLObject* video);

  /// 158 this interface, 81 the video, 44 its graphic unit (null without one).
  void* QueryInterface(XEK_IID id) override;
  long DoChangeForMove(const __XPLPAGEMOVEPARAM& param, const __XPLPAGEMOVEVAR& var) override;
  /// 0, 8 without a writer, 1104 without a media file, or the site codes above.
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) override;

  void SetType(const wchar_t* type) override;
  void SetTitle(const wchar_t* title) override;
  void SetWidth(int width) override;
  void SetHeight(int height) override;
  void SetUnitWidth(double width) override;
  void SetUnitHeight(double height) override;
  void SetRotate(int degrees) override;
  long SetFile(const wchar_t* path) override;
  void SetPosterType(XEK_VIDEOPOSTER_TYPE type) override;
  long SetPosterImage(CXPLGraphicUnit* image) override;
  /// The three numbers, a copy of the dashes and the colour; the colour space id is kept.
  long SetBorder(const __XEK_VIDEOBORDER& border) override;
  void SetBorder(const __XPL_VIDEO_BORDER& border);

 private:
  CXPLVideo* Video() const;
};
