#pragma once

#include <QByteArrayView>

namespace platform::rtf {

// The control words the reader acts on, written once: any other is skipped.
// X(word) names one spelled as its name; S(name, "spelling") one whose
// spelling is no C++ name.
// clang-format off
#define TAVRIN_RTF_WORDS(X, S) \
    X(aftnstart) X(ansi) X(ansicpg) X(b) X(bin) X(blue) X(bullet) X(cell) X(cf) X(chftn) \
    X(colorschememapping) X(colortbl) X(cpg) X(datastore) X(deff) S(do_, "do") X(dptxbxtext) \
    X(emdash) X(endash) X(f) X(fcharset) X(field) X(fldinst) X(fldrslt) X(fonttbl) X(footer) \
    X(footerf) X(footerl) X(footerr) X(footnote) X(fs) X(ftnalt) X(ftnstart) X(generator) \
    X(green) X(header) X(headerf) X(headerl) X(headerr) X(i) X(ilvl) X(info) X(intbl) X(itap) \
    X(latentstyles) X(ldblquote) X(levelfollow) X(levellegal) X(levelnfc) X(levelnfcn) \
    X(levelnorestart) X(levelnumbers) X(levelstartat) X(leveltext) X(lfolevel) X(line) X(list) \
    X(listid) X(listlevel) X(listname) X(listoverride) X(listoverridestartat) \
    X(listoverridetable) X(listtable) X(listtext) X(lquote) X(ls) X(mac) X(nestcell) X(nestrow) \
    X(nesttableprops) X(nonesttables) X(nonshppict) X(object) X(page) X(par) X(pard) X(pc) \
    X(pca) X(pgdsctbl) X(pict) X(plain) X(pn) X(pntext) X(qc) X(qj) X(ql) X(qr) X(rdblquote) \
    X(red) X(result) X(revtbl) X(row) X(rquote) X(rsidtbl) X(sect) X(shpinst) X(shppict) \
    X(shprslt) X(shptxt) X(sn) X(sp) X(stylesheet) X(sv) X(tab) X(themedata) X(trowd) X(u) X(uc) \
    X(ul) X(uld) X(uldb) X(ulnone) X(ulth) X(ulw) X(v) X(xmlnstbl)
// clang-format on

enum class Word {
    Unknown,
#define TAVRIN_RTF_WORD(word) word,
#define TAVRIN_RTF_SPELLED(word, spelling) word,
    TAVRIN_RTF_WORDS(TAVRIN_RTF_WORD, TAVRIN_RTF_SPELLED)
#undef TAVRIN_RTF_SPELLED
#undef TAVRIN_RTF_WORD
};

// The word a control word's letters name; Word::Unknown for one not listed.
Word wordOf(QByteArrayView letters);

} // namespace platform::rtf
