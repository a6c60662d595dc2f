#ifndef ZEL_KEY_TYPE_H
#define ZEL_KEY_TYPE_H

// Where a voice or language value is looked up (CSpeechFontInfo::ReadData,
// CNlpInfo::ReadData):
//   KEYTYPE_USER    only the voice's user key;
//   KEYTYPE_GLOBAL  the voice's own key, else its loaded alias parent, else
//                   its ini file;
//   KEYTYPE_INI     its loaded alias parent, else its ini file.
enum KeyType {
    KEYTYPE_USER = 0,
    KEYTYPE_GLOBAL = 1,
    KEYTYPE_INI = 2,
};

#endif
