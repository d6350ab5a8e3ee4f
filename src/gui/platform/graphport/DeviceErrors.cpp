/*
 * Turns a numeric result of the drawing device into the symbolic name that log lines show. A
 * constant table pairs codes with names, and a single function walks it until a code matches. The
 * table is fixed at compile time and the lookup keeps no state, so calls need no set-up, no order
 * and no locking. The graph port, for one, passes kDeviceTooBigSize when a surface can't be made
 * and gets DDERR_TOOBIGSIZE for its log.
 */
#include "gui/platform/graphport/DeviceErrors.h"

namespace velmora {

namespace {

// One row of the table. It stays a plain aggregate without a constructor, so that the table can be
// constexpr and its rows can be brace lists in this member order.
struct TDeviceErrorName {
  // Signed like the results themselves, so that the lookup compares equal types. The failure codes
  // have the top bit set and come out negative: 0x80004005 is held as -2147467259.
  int32_t mCode;
  // Points at a string literal, which lives as long as the program, so no row owns memory.
  const char* mpName;
};

// Rows with 0x8876 in the upper half are DirectDraw's own codes, and the lower half is the error's
// number: 0x887601C2 ends in 0x01C2, which is 450, the number of DDERR_SURFACELOST. The first five
// rows are general Windows result codes under DirectDraw names. The casts are needed because a
// brace list refuses an unsigned constant too large for int32_t. Codes rise from row to row and
// none occurs twice; the lookup doesn't depend on the order.
constexpr TDeviceErrorName kDeviceErrorNames[] = {
    {static_cast<int32_t>(0x80004001u), "DDERR_UNSUPPORTED"},
    {static_cast<int32_t>(0x80004005u), "DDERR_GENERIC"},
    {static_cast<int32_t>(0x800401F0u), "DDERR_NOTINITIALIZED"},
    {static_cast<int32_t>(0x8007000Eu), "DDERR_OUTOFMEMORY"},
    {static_cast<int32_t>(0x80070057u), "DDERR_INVALIDPARAMS"},
    {static_cast<int32_t>(0x88760005u), "DDERR_ALREADYINITIALIZED"},
    {static_cast<int32_t>(0x8876000Au), "DDERR_CANNOTATTACHSURFACE"},
    {static_cast<int32_t>(0x88760014u), "DDERR_CANNOTDETACHSURFACE"},
    {static_cast<int32_t>(0x88760028u), "DDERR_CURRENTLYNOTAVAIL"},
    {static_cast<int32_t>(0x88760037u), "DDERR_EXCEPTION"},
    {static_cast<int32_t>(0x8876005Au), "DDERR_HEIGHTALIGN"},
    {static_cast<int32_t>(0x8876005Fu), "DDERR_INCOMPATIBLEPRIMARY"},
    {static_cast<int32_t>(0x88760064u), "DDERR_INVALIDCAPS"},
    {static_cast<int32_t>(0x8876006Eu), "DDERR_INVALIDCLIPLIST"},
    {static_cast<int32_t>(0x88760078u), "DDERR_INVALIDMODE"},
    {static_cast<int32_t>(0x88760082u), "DDERR_INVALIDOBJECT"},
    {static_cast<int32_t>(0x88760091u), "DDERR_INVALIDPIXELFORMAT"},
    {static_cast<int32_t>(0x88760096u), "DDERR_INVALIDRECT"},
    {static_cast<int32_t>(0x887600A0u), "DDERR_LOCKEDSURFACES"},
    {static_cast<int32_t>(0x887600AAu), "DDERR_NO3D"},
    {static_cast<int32_t>(0x887600B4u), "DDERR_NOALPHAHW"},
    {static_cast<int32_t>(0x887600CDu), "DDERR_NOCLIPLIST"},
    {static_cast<int32_t>(0x887600D2u), "DDERR_NOCOLORCONVHW"},
    {static_cast<int32_t>(0x887600D4u), "DDERR_NOCOOPERATIVELEVELSET"},
    {static_cast<int32_t>(0x887600D7u), "DDERR_NOCOLORKEY"},
    {static_cast<int32_t>(0x887600DCu), "DDERR_NOCOLORKEYHW"},
    {static_cast<int32_t>(0x887600DEu), "DDERR_NODIRECTDRAWSUPPORT"},
    {static_cast<int32_t>(0x887600E1u), "DDERR_NOEXCLUSIVEMODE"},
    {static_cast<int32_t>(0x887600E6u), "DDERR_NOFLIPHW"},
    {static_cast<int32_t>(0x887600F0u), "DDERR_NOGDI"},
    {static_cast<int32_t>(0x887600FAu), "DDERR_NOMIRRORHW"},
    {static_cast<int32_t>(0x887600FFu), "DDERR_NOTFOUND"},
    {static_cast<int32_t>(0x88760104u), "DDERR_NOOVERLAYHW"},
    {static_cast<int32_t>(0x88760118u), "DDERR_NORASTEROPHW"},
    {static_cast<int32_t>(0x88760122u), "DDERR_NOROTATIONHW"},
    {static_cast<int32_t>(0x88760136u), "DDERR_NOSTRETCHHW"},
    {static_cast<int32_t>(0x8876013Cu), "DDERR_NOT4BITCOLOR"},
    {static_cast<int32_t>(0x8876013Du), "DDERR_NOT4BITCOLORINDEX"},
    {static_cast<int32_t>(0x88760140u), "DDERR_NOT8BITCOLOR"},
    {static_cast<int32_t>(0x8876014Au), "DDERR_NOTEXTUREHW"},
    {static_cast<int32_t>(0x8876014Fu), "DDERR_NOVSYNCHW"},
    {static_cast<int32_t>(0x88760154u), "DDERR_NOZBUFFERHW"},
    {static_cast<int32_t>(0x8876015Eu), "DDERR_NOZOVERLAYHW"},
    {static_cast<int32_t>(0x88760168u), "DDERR_OUTOFCAPS"},
    {static_cast<int32_t>(0x8876017Cu), "DDERR_OUTOFVIDEOMEMORY"},
    {static_cast<int32_t>(0x8876017Eu), "DDERR_OVERLAYCANTCLIP"},
    {static_cast<int32_t>(0x88760180u), "DDERR_OVERLAYCOLORKEYONLYONEACTIVE"},
    {static_cast<int32_t>(0x88760183u), "DDERR_PALETTEBUSY"},
    {static_cast<int32_t>(0x88760190u), "DDERR_COLORKEYNOTSET"},
    {static_cast<int32_t>(0x8876019Au), "DDERR_SURFACEALREADYATTACHED"},
    {static_cast<int32_t>(0x887601A4u), "DDERR_SURFACEALREADYDEPENDENT"},
    {static_cast<int32_t>(0x887601AEu), "DDERR_SURFACEBUSY"},
    {static_cast<int32_t>(0x887601B3u), "DDERR_CANTLOCKSURFACE"},
    {static_cast<int32_t>(0x887601B8u), "DDERR_SURFACEISOBSCURED"},
    {static_cast<int32_t>(0x887601C2u), "DDERR_SURFACELOST"},
    {static_cast<int32_t>(0x887601CCu), "DDERR_SURFACENOTATTACHED"},
    {static_cast<int32_t>(0x887601D6u), "DDERR_TOOBIGHEIGHT"},
    {static_cast<int32_t>(0x887601E0u), "DDERR_TOOBIGSIZE"},
    {static_cast<int32_t>(0x887601EAu), "DDERR_TOOBIGWIDTH"},
    {static_cast<int32_t>(0x887601FEu), "DDERR_UNSUPPORTEDFORMAT"},
    {static_cast<int32_t>(0x88760208u), "DDERR_UNSUPPORTEDMASK"},
    {static_cast<int32_t>(0x88760219u), "DDERR_VERTICALBLANKINPROGRESS"},
    {static_cast<int32_t>(0x8876021Cu), "DDERR_WASSTILLDRAWING"},
    {static_cast<int32_t>(0x88760230u), "DDERR_XALIGN"},
    {static_cast<int32_t>(0x88760231u), "DDERR_INVALIDDIRECTDRAWGUID"},
    {static_cast<int32_t>(0x88760232u), "DDERR_DIRECTDRAWALREADYCREATED"},
    {static_cast<int32_t>(0x88760233u), "DDERR_NODIRECTDRAWHW"},
    {static_cast<int32_t>(0x88760234u), "DDERR_PRIMARYSURFACEALREADYEXISTS"},
    {static_cast<int32_t>(0x88760235u), "DDERR_NOEMULATION"},
    {static_cast<int32_t>(0x88760236u), "DDERR_REGIONTOOSMALL"},
    {static_cast<int32_t>(0x88760237u), "DDERR_CLIPPERISUSINGHWND"},
    {static_cast<int32_t>(0x88760238u), "DDERR_NOCLIPPERATTACHED"},
    {static_cast<int32_t>(0x88760239u), "DDERR_NOHWND"},
    {static_cast<int32_t>(0x8876023Au), "DDERR_HWNDSUBCLASSED"},
    {static_cast<int32_t>(0x8876023Bu), "DDERR_HWNDALREADYSET"},
    {static_cast<int32_t>(0x8876023Cu), "DDERR_NOPALETTEATTACHED"},
    {static_cast<int32_t>(0x8876023Du), "DDERR_NOPALETTEHW"},
    {static_cast<int32_t>(0x8876023Eu), "DDERR_BLTFASTCANTCLIP"},
    {static_cast<int32_t>(0x8876023Fu), "DDERR_NOBLTHW"},
    {static_cast<int32_t>(0x88760240u), "DDERR_NODDROPSHW"},
    {static_cast<int32_t>(0x88760241u), "DDERR_OVERLAYNOTVISIBLE"},
    {static_cast<int32_t>(0x88760242u), "DDERR_NOOVERLAYDEST"},
    {static_cast<int32_t>(0x88760243u), "DDERR_INVALIDPOSITION"},
    {static_cast<int32_t>(0x88760244u), "DDERR_NOTAOVERLAYSURFACE"},
    {static_cast<int32_t>(0x88760245u), "DDERR_EXCLUSIVEMODEALREADYSET"},
    {static_cast<int32_t>(0x88760246u), "DDERR_NOTFLIPPABLE"},
    {static_cast<int32_t>(0x88760247u), "DDERR_CANTDUPLICATE"},
    {static_cast<int32_t>(0x88760248u), "DDERR_NOTLOCKED"},
    {static_cast<int32_t>(0x88760249u), "DDERR_CANTCREATEDC"},
    {static_cast<int32_t>(0x8876024Au), "DDERR_NODC"},
    {static_cast<int32_t>(0x8876024Bu), "DDERR_WRONGMODE"},
    {static_cast<int32_t>(0x8876024Cu), "DDERR_IMPLICITLYCREATED"},
    {static_cast<int32_t>(0x8876024Du), "DDERR_NOTPALETTIZED"},
    {static_cast<int32_t>(0x8876024Eu), "DDERR_UNSUPPORTEDMODE"},
    {static_cast<int32_t>(0x8876024Fu), "DDERR_NOMIPMAPHW"},
    {static_cast<int32_t>(0x88760250u), "DDERR_INVALIDSURFACETYPE"},
    {static_cast<int32_t>(0x8876026Cu), "DDERR_DCALREADYCREATED"},
    {static_cast<int32_t>(0x88760280u), "DDERR_CANTPAGELOCK"},
    {static_cast<int32_t>(0x88760294u), "DDERR_CANTPAGEUNLOCK"},
    {static_cast<int32_t>(0x887602A8u), "DDERR_NOTPAGELOCKED"},
};

}  // namespace

// Scans from the top and returns at the first match, so a code entered twice would only ever show
// its upper name. The failure codes in TDeviceResult all have a row; a new one needs a row too, or
// its log lines look like those of any unlisted code. The caller must not free the returned text.
const char* DirectDrawErrorName(int32_t result) {
  for (const TDeviceErrorName& entry : kDeviceErrorNames) {
    // All 32 bits must agree: 0x80070057 finds DDERR_INVALIDPARAMS, but 0x88760057, with the same
    // lower half, finds nothing.
    if (entry.mCode == result) {
      return entry.mpName;
    }
  }
  // The number itself is lost here, so a caller that has to tell unlisted codes apart must log the
  // value as well.
  return "Unknown DirectDraw Error";
}

}  // namespace velmora
