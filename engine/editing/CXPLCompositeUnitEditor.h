// CXPLCompositeGraphicUnitEditor: the editor of a composite unit (editor id 108): its size,
// the references grouped into its content and moved to its own origin, its thumbnail and
// substitution pictures, the flush of its private resource and picture files, a page move,
// and the "CompositeGraphicUnit" element's inside.
//
// Every change ends with the unit's MarkChanged(), so an off-screen image kept from an earlier
// draw is rebuilt and the unit draws its new state.
//
// Pictures: a new picture's bytes wait in its file's editor until the flush. The file it
// replaces is deleted at that flush, once the new one is stored, and only when it lies under
// the unit's own folder ("CGU_<id>/" beside the resource part) and no other file of the unit
// nor any unit of the same resource part names it.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/base/DKBaseTypes.h"
#include "engine/base/DKFile.h"
#include "engine/editing/CXPLGraphicUnitEditor.h"
#include "engine/model/resource/CXPLSingleResource.h"
#include "engine/storage/IEosContainer.h"

#include <memory>
#include <vector>

class CXPLCompositeGraphicUnit;
class CXPLContainerFile;
class CXPLFontDownloader;
class CXPLGraphicRef;
class CXPLSingleResource;

// The composite unit editor (module 2029).
enum : long {
  XPLR_CGED_NOSIZE = 1110,   // width or height not above 0, or a 1.2 alpha mask without size
  XPLR_CGED_BADMASK = 1111,  // bits per channel not a power of two to 32, or no data file
  XPLR_CGED_INIT_CONTENT = 20290058,
  XPLR_CGED_GOTO_REFRESH = 20290127,
  XPLR_CGED_GOTO_REFRESHRES = 20290131,
  XPLR_CGED_GOTO_REMOVE = 20290139,
  XPLR_CGED_GOTO_REMOVERES = 20290143,
  XPLR_CGED_WRITE_UNIT = 20290155,
  XPLR_CGED_WRITE_WIDTH = 20290158,
  XPLR_CGED_WRITE_HEIGHT = 20290159,
  XPLR_CGED_WRITE_ELEMENTS = 20290161,
  XPLR_CGED_WRITE_RES = 20290168,
  XPLR_CGED_WRITE_THUMBNAIL = 20290176,
  XPLR_CGED_WRITE_SUBSTITUTION = 20290184,
  XPLR_CGED_WRITE_FUNCTION = 20290192,
  XPLR_CGED_WRITE_IMAGEMASK_START = 20290200,
  XPLR_CGED_WRITE_IMAGEMASK = 20290201,
  XPLR_CGED_WRITE_IMAGEMASK_END = 20290202,
  XPLR_CGED_WRITE_MASK_START = 20290206,
  XPLR_CGED_WRITE_ALPHA_START = 20290207,
  XPLR_CGED_WRITE_ALPHA_WIDTH = 20290214,
  XPLR_CGED_WRITE_ALPHA_HEIGHT = 20290215,
  XPLR_CGED_WRITE_ALPHA_OLDWIDTH = 20290220,
  XPLR_CGED_WRITE_ALPHA_OLDHEIGHT = 20290222,
  XPLR_CGED_WRITE_ALPHA_BITS = 20290225,
  XPLR_CGED_WRITE_ALPHA_DATA = 20290230,
  XPLR_CGED_WRITE_ALPHA_END = 20290233,
  XPLR_CGED_WRITE_MASK_END = 20290234,
  XPLR_CGED_WRITE_NOCONTENT = 20290241,
  XPLR_CGED_WRITE_CONTENT_START = 20290243,
  XPLR_CGED_WRITE_CONTENT = 20290244,
  XPLR_CGED_WRITE_CONTENT_END = 20290245,
  XPLR_CGED_DEPS_MASK = 20290253,
  XPLR_CGED_DEPS_THUMBNAIL = 20290256,
  XPLR_CGED_DEPS_SUBSTITUTION = 20290259,
  XPLR_CGED_FLUSH_RESOURCE = 20290267,
  XPLR_CGED_THUMBNAIL_EMPTY = 20290371,  // no parser context, or no bytes
  XPLR_CGED_THUMBNAIL = 20290372,
  XPLR_CGED_SUBSTITUTION_EMPTY = 20290385,
  XPLR_CGED_SUBSTITUTION = 20290386,
  XPLR_CGED_FILE_NOCONTEXT = 20290401,
  XPLR_CGED_FILE_NOROADMAP = 20290415,
  XPLR_CGED_FILE_FOLDER = 20290418,
  XPLR_CGED_FILE_LOC = 20290420,
  XPLR_CGED_FILE_DATA = 20290423,
};

class IXEKCompositeGraphicUnitEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKCompositeGraphicUnitEditor() = default;
  virtual void SetWidth(double width) = 0;
  virtual void SetHeight(double height) = 0;
  /// The unit's own resource part, made empty on the first call in the unit's own folder and
  /// kept by the unit; null without a road map or a location for it.
  virtual IXEKResource* CreatResource() = 0;
  /// The bytes are copied; the type text names the file's extension.
  virtual long SetThumbnail(const __DKFILEINFO& info) = 0;
  virtual long SetSubstitution(const __DKFILEINFO& info) = 0;
};

class CXPLCompositeGraphicUnitEditor : public CXPLGraphicUnitEditor,
                                       public IXEKCompositeGraphicUnitEditor {
 public:
  explicit CXPLCompositeGraphicUnitEditor(CXPLObject* unit) : CXPLGraphicUnitEditor(unit) {}
  using CXPLEditorObject::OnChange;

  /// 28 the unit (null without one), 108 this interface, 122 the graphic unit editor's.
  void* QueryInterface(XEK_IID id) override;

  void SetWidth(double width) override;
  void SetHeight(double height) override;
  CXPLSingleResource* CreatResource() override;
  long SetThumbnail(const __DKFILEINFO& info) override;
  long SetSubstitution(const __DKFILEINFO& info) override;

  /// An empty content (one body layer, one empty block) when the unit has none.
  long InitEmptyCGU();
  /// Appends the reference to the content's body layer (made when absent); the content owns
  /// it when this answers 0, the caller keeps it otherwise.
  long AddGraphicRef(CXPLGraphicRef* ref);
  /// Size becomes the union of the references' boundaries, which move so that the union
  /// starts at the origin; answers the union's former left and top ((0, 0) without
  /// references, nothing changed).
  __DK_POS CompactBounds();
  /// The picture files with new data (all of them when the save is forced): 0 or the first
  /// failure; then the replaced files safe to delete are deleted.
  long SaveDependices();
  /// The private resource, then the picture files; either's failure is the answer.
  long FlushData(KTVF_SUBSET subset, KTVF_VERSION version, CXPLFontDownloader* fonts);

  long RefreshGotoActions(unsigned first, int delta, double scale) override;
  long RemoveGotoActions(unsigned first, unsigned end) override;
  long DoChangeForMove(const __XPLPAGEMOVEPARAM& param, const __XPLPAGEMOVEVAR& var) override;
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) override;

  /// Replaced picture files waiting for the next flush to delete them.
  const std::vector<CUnicodeString>& StaleLocs() const { return m_staleLocs; }

 private:
  CXPLCompositeGraphicUnit* Unit() const;
  CXPLSingleResource* HoldingPart() const;
  /// "<holding part's base folder>CGU_<id>/" through the road map.
  long OwnFolder(CUnicodeString& folder) const;
  long SetExFileData(std::unique_ptr<CXPLContainerFile>& file, const __DKFILEINFO& info,
                     const wchar_t* suffix);
  bool NamedElsewhere(const CUnicodeString& loc) const;
  void Changed();

  std::vector<CUnicodeString> m_staleLocs;
};
