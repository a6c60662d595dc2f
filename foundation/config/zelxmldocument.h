#ifndef ZEL_XML_DOCUMENT_H
#define ZEL_XML_DOCUMENT_H

// The XML document tree under the key store, over libxml2. Only opaque
// handles cross this header, so the key store never sees a libxml2 type.
//
// Documents are parsed without network access and refuse entity
// declarations, so no file is fetched and nothing expands. Element walks
// see element nodes only. An element taken out of its document stays
// valid (with everything below it) until the document is freed, because
// keys may still point into it.
//
// Nothing here locks: callers hold zelConfigLock() around every call.

#include "strings/zelstring.h"

struct ZelXmlDocument;
struct ZelXmlNode;

enum ZelXmlLoadResult {
    ZEL_XML_LOADED,     // *document holds the parsed file
    ZEL_XML_MISSING,    // no file of that name
    ZEL_XML_UNREADABLE, // the file exists but cannot be read, or is too large
    ZEL_XML_MALFORMED,  // the file is not a well-formed document
};

// Reads and parses a file; why receives the reason of a failure.
ZelXmlLoadResult zelXmlLoad(const char* file, ZelXmlDocument** document, CZelString& why);
// A new document, XML version "1.0", whose document element has the tag.
ZelXmlDocument* zelXmlNew(const char* rootTag);
// Frees the document with every element detached from it.
void zelXmlFree(ZelXmlDocument* document);

// Writes the document over file as UTF-8: the text is serialised in memory
// and parsed again, written to a new file in the same directory, flushed,
// and renamed over file (taking the old file's permissions). On failure
// file is left as it was, no temporary file remains, and why says what
// failed.
bool zelXmlSave(ZelXmlDocument* document, const char* file, CZelString& why);

// Element walks; NULL where there is no such element.
ZelXmlNode* zelXmlDocumentElement(ZelXmlDocument* document);
ZelXmlNode* zelXmlParent(ZelXmlNode* element);
ZelXmlNode* zelXmlFirstChild(ZelXmlNode* element);
ZelXmlNode* zelXmlNextSibling(ZelXmlNode* element);
ZelXmlNode* zelXmlPreviousSibling(ZelXmlNode* element);
// The first element child whose tag equals tag without regard to case.
ZelXmlNode* zelXmlFindChild(ZelXmlNode* element, const char* tag);
// The tag, with its namespace prefix when it has one.
CZelString zelXmlTag(const ZelXmlNode* element);
// Whether an element below element, at any depth, has exactly this tag
// ("*" matches every element).
bool zelXmlHasDescendant(ZelXmlNode* element, const char* tag);

// A new element appended as the last child of parent; NULL when the tag is
// not a valid XML name without prefix, or the written document would grow
// too large to be read again.
ZelXmlNode* zelXmlAppendElement(ZelXmlDocument* document, ZelXmlNode* parent, const char* tag);
// Takes an element out of its parent; false when it has none.
bool zelXmlDetach(ZelXmlDocument* document, ZelXmlNode* element);

// Attributes, looked up by their exact (prefixed) name.
int zelXmlAttributeCount(const ZelXmlNode* element);
bool zelXmlAttributeName(const ZelXmlNode* element, int index, CZelString& name);
// False (and an empty value) when the element has no such attribute.
bool zelXmlGetAttribute(const ZelXmlNode* element, const char* name, CZelString& value);
// Refuses a name that zelXmlIsAttributeName refuses, a value that XML
// cannot carry (see zelXmlIsText), and a value that would make the
// written document longer than zelXmlMaxWrittenBytes(), which the parser
// could not read back. What is refused changes nothing.
bool zelXmlSetAttribute(ZelXmlDocument* document, ZelXmlNode* element, const char* name, const char* value);

// The largest document a save writes (a little less than the parser's
// limit of about 10 MB); the bytes the document takes when written
// (never less: exact after a load or a save); and the bytes a value takes
// in it, its escapes counted.
size_t zelXmlMaxWrittenBytes();
size_t zelXmlWrittenBytes(const ZelXmlDocument* document);
size_t zelXmlWrittenValueBytes(const char* value);
// False when there was no such attribute.
bool zelXmlRemoveAttribute(ZelXmlNode* element, const char* name);

// Valid UTF-8 made only of characters allowed in XML 1.0 (tab, newline and
// carriage return are the only control characters).
bool zelXmlIsText(const char* text);
// A valid XML name without namespace prefix, short enough to be read back.
bool zelXmlIsName(const char* name);
// A name that an attribute keeps through a save and a load: zelXmlIsName
// and not beginning with "xmlns" (read back as a namespace declaration).
bool zelXmlIsAttributeName(const char* name);

#endif
