#include "config/zelxmldocument.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include "files/zelfile.h"

struct ZelXmlDocument {
    xmlDocPtr doc = nullptr;
    // Elements taken out of the tree; keys may still point into them.
    std::vector<xmlNodePtr> detached;
    // The bytes the document takes when written, exact after a load or a
    // save and never less than that since: a change that would make it
    // too large to be read again is refused when it is made.
    size_t bytes = 0;
};

namespace {

// Configuration documents are small; anything larger is refused rather
// than read whole into memory.
const off_t kMaxDocumentBytes = off_t(64) << 20;

// The parser, which never reads huge documents, reads past about
// XML_MAX_LOOKUP_LIMIT bytes into a document only when it is made of
// short values ("Huge input lookup" otherwise). A change that would make
// the written document larger than a little less is refused when it is
// made, so that a saved document always loads again.
const size_t kMaxWrittenBytes = XML_MAX_LOOKUP_LIMIT - 1024;

// What an element adds to the written document besides its attributes:
// its tag twice, the brackets, and a line of indentation.
const size_t kElementOverhead = 8;

xmlNodePtr Node(ZelXmlNode* node)
{
    return reinterpret_cast<xmlNodePtr>(node);
}

const xmlNode* Node(const ZelXmlNode* node)
{
    return reinterpret_cast<const xmlNode*>(node);
}

ZelXmlNode* Handle(xmlNodePtr node)
{
    return reinterpret_cast<ZelXmlNode*>(node);
}

const xmlChar* Xml(const char* text)
{
    return reinterpret_cast<const xmlChar*>(text);
}

const char* Text(const xmlChar* text)
{
    return reinterpret_cast<const char*>(text);
}

struct XmlFree {
    void operator()(xmlChar* text) const { xmlFree(text); }
};
using XmlText = std::unique_ptr<xmlChar, XmlFree>;

CZelString QualifiedName(const xmlChar* name, const xmlNs* ns)
{
    CZelString result;
    if (ns && ns->prefix) {
        result = Text(ns->prefix);
        result += ':';
    }
    result += Text(name);
    return result;
}

// Entity declarations are refused outright: nothing can then be expanded
// (no "billion laughs") and no external entity can be fetched.
void RefuseEntity(void* context, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*)
{
    xmlParserCtxtPtr parser = static_cast<xmlParserCtxtPtr>(context);
    *static_cast<bool*>(parser->_private) = true;
    xmlStopParser(parser);
}

void RefuseUnparsedEntity(void* context, const xmlChar* name, const xmlChar* publicId,
                          const xmlChar* systemId, const xmlChar*)
{
    RefuseEntity(context, name, 0, publicId, systemId, nullptr);
}

xmlDocPtr Parse(const char* bytes, int size, const char* file, CZelString& why)
{
    xmlInitParser();
    xmlParserCtxtPtr parser = xmlNewParserCtxt();
    if (!parser) {
        why = "out of memory";
        return nullptr;
    }
    bool entity = false;
    parser->_private = &entity;
    parser->sax->entityDecl = RefuseEntity;
    parser->sax->unparsedEntityDecl = RefuseUnparsedEntity;
    xmlDocPtr doc = xmlCtxtReadMemory(parser, bytes, size, file, nullptr,
                                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc && (entity || !xmlDocGetRootElement(doc))) {
        xmlFreeDoc(doc);
        doc = nullptr;
    }
    if (!doc) {
        const xmlError* error = xmlCtxtGetLastError(parser);
        if (entity)
            why = "entity declarations are not accepted";
        else if (error && error->message) {
            why.Format("line %d: %s", error->line, error->message);
            why.TrimRight("\r\n");
        } else
            why = "not a well-formed XML document";
    }
    xmlFreeParserCtxt(parser);
    return doc;
}

void SetErrno(CZelString& why, const char* what)
{
    why.Format("%s: %s", what, strerror(errno));
}

// Reads a whole regular file of bounded size.
ZelXmlLoadResult ReadFile(const char* file, std::string& bytes, CZelString& why)
{
    // A FIFO or a device in its place is refused before it is read.
    int fd = CZelFile::OpenRegularDescriptor(file);
    if (fd < 0) {
        int error = errno;
        why.Format("cannot open: %s", CZelFile::OpenErrorText(error));
        return error == ENOENT ? ZEL_XML_MISSING : ZEL_XML_UNREADABLE;
    }
    ZelXmlLoadResult result = ZEL_XML_LOADED;
    {
        char buffer[65536];
        for (;;) {
            ssize_t n = read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                SetErrno(why, "cannot read");
                result = ZEL_XML_UNREADABLE;
                break;
            }
            if (n == 0)
                break;
            bytes.append(buffer, static_cast<size_t>(n));
            if (static_cast<off_t>(bytes.size()) > kMaxDocumentBytes) {
                why = "file too large";
                result = ZEL_XML_UNREADABLE;
                break;
            }
        }
    }
    close(fd);
    return result;
}

// The bytes of the document as the save writes it; 0 when it cannot be
// written.
size_t WrittenBytes(xmlDocPtr doc)
{
    xmlChar* dumped = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(doc, &dumped, &size, "UTF-8", 1);
    XmlText text(dumped);
    return text && size > 0 ? static_cast<size_t>(size) : 0;
}

// The bytes of an attribute value as the writer escapes it.
size_t WrittenValueBytes(const char* value)
{
    size_t bytes = 0;
    for (const char* p = value; *p; ++p) {
        switch (*p) {
        case '<':
        case '>':
            bytes += 4;  // &lt; &gt;
            break;
        case '&':
        case '\n':
        case '\r':
            bytes += 5;  // &amp; &#10; &#13;
            break;
        case '"':
            bytes += 6;  // &quot;
            break;
        case '\t':
            bytes += 4;  // &#9;
            break;
        default:
            ++bytes;
        }
    }
    return bytes;
}

// The depth of an element, the document element at 1.
size_t Depth(const xmlNode* element)
{
    size_t depth = 0;
    for (; element && element->type == XML_ELEMENT_NODE; element = element->parent)
        ++depth;
    return depth;
}

bool WriteAll(int fd, const char* bytes, size_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The directory part of a path, "." when it has none.
std::string DirectoryOf(const std::string& path)
{
    std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Creates a fresh file beside target; new configuration files get the
// process's usual permissions (0666 less the umask).
int CreateTemporary(const std::string& target, std::string& name)
{
    static std::atomic<unsigned> counter{0};
    std::string directory = DirectoryOf(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = directory + "/.zelxml." + std::to_string(getpid()) + "." + std::to_string(counter++) + ".tmp";
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return ZEL_FAILED;
}

bool WriteReplacing(const std::string& target, const struct stat* old, const char* bytes, size_t size,
                    CZelString& why)
{
    std::string temporary;
    int fd = CreateTemporary(target, temporary);
    if (fd < 0) {
        SetErrno(why, "cannot create a temporary file");
        return false;
    }
    bool ok = true;
    if (old && fchmod(fd, old->st_mode & 07777) != 0) {
        SetErrno(why, "cannot set permissions");
        ok = false;
    }
    if (ok && !WriteAll(fd, bytes, size)) {
        SetErrno(why, "cannot write");
        ok = false;
    }
    if (ok && fsync(fd) != 0) {
        SetErrno(why, "cannot flush");
        ok = false;
    }
    if (close(fd) != 0 && ok) {
        SetErrno(why, "cannot close");
        ok = false;
    }
    if (ok && rename(temporary.c_str(), target.c_str()) != 0) {
        SetErrno(why, "cannot replace the file");
        ok = false;
    }
    if (!ok)
        unlink(temporary.c_str());
    return ok;
}

} // namespace

ZelXmlLoadResult zelXmlLoad(const char* file, ZelXmlDocument** document, CZelString& why)
{
    *document = nullptr;
    why.Empty();
    std::string bytes;
    ZelXmlLoadResult result = ReadFile(file, bytes, why);
    if (result != ZEL_XML_LOADED)
        return result;
    xmlDocPtr doc = Parse(bytes.data(), static_cast<int>(bytes.size()), file, why);
    if (!doc)
        return ZEL_XML_MALFORMED;
    *document = new ZelXmlDocument;
    (*document)->doc = doc;
    (*document)->bytes = WrittenBytes(doc);
    return ZEL_XML_LOADED;
}

ZelXmlDocument* zelXmlNew(const char* rootTag)
{
    xmlInitParser();
    xmlDocPtr doc = xmlNewDoc(Xml("1.0"));
    if (!doc)
        return nullptr;
    xmlNodePtr root = xmlNewDocNode(doc, nullptr, Xml(rootTag), nullptr);
    if (!root) {
        xmlFreeDoc(doc);
        return nullptr;
    }
    xmlDocSetRootElement(doc, root);
    ZelXmlDocument* document = new ZelXmlDocument;
    document->doc = doc;
    document->bytes = WrittenBytes(doc);
    return document;
}

void zelXmlFree(ZelXmlDocument* document)
{
    if (!document)
        return;
    // Detached elements still refer to the document's dictionary.
    for (xmlNodePtr node : document->detached)
        xmlFreeNode(node);
    xmlFreeDoc(document->doc);
    delete document;
}

bool zelXmlSave(ZelXmlDocument* document, const char* file, CZelString& why)
{
    why.Empty();
    if (!file || !*file) {
        why = "no file name";
        return false;
    }
    xmlChar* dumped = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(document->doc, &dumped, &size, "UTF-8", 1);
    XmlText text(dumped);
    if (!text || size <= 0) {
        why = "cannot serialise the document";
        return false;
    }
    document->bytes = static_cast<size_t>(size);
    if (size > kMaxDocumentBytes) {
        why = "the document is too large to be read again";
        return false;
    }
    // What is written must load again at the next start.
    CZelString parseWhy;
    xmlDocPtr check = Parse(Text(text.get()), size, file, parseWhy);
    if (!check) {
        why = "the serialised document does not parse: ";
        why += parseWhy;
        return false;
    }
    xmlFreeDoc(check);

    // Replace what a symbolic link points at, not the link.
    std::string target = file;
    struct stat st;
    bool exists = lstat(file, &st) == 0;
    if (exists && S_ISLNK(st.st_mode)) {
        char* real = realpath(file, nullptr);
        if (!real || stat(real, &st) != 0) {
            SetErrno(why, "cannot follow the link");
            free(real);
            return false;
        }
        target = real;
        free(real);
    }
    if (exists && !S_ISREG(st.st_mode)) {
        why = "not a regular file";
        return false;
    }
    if (exists && access(target.c_str(), W_OK) != 0) {
        SetErrno(why, "not writable");
        return false;
    }
    return WriteReplacing(target, exists ? &st : nullptr, Text(text.get()), static_cast<size_t>(size), why);
}

ZelXmlNode* zelXmlDocumentElement(ZelXmlDocument* document)
{
    return document ? Handle(xmlDocGetRootElement(document->doc)) : nullptr;
}

ZelXmlNode* zelXmlParent(ZelXmlNode* element)
{
    if (!element)
        return nullptr;
    xmlNodePtr parent = Node(element)->parent;
    return parent && parent->type == XML_ELEMENT_NODE ? Handle(parent) : nullptr;
}

ZelXmlNode* zelXmlFirstChild(ZelXmlNode* element)
{
    return element ? Handle(xmlFirstElementChild(Node(element))) : nullptr;
}

ZelXmlNode* zelXmlNextSibling(ZelXmlNode* element)
{
    return element ? Handle(xmlNextElementSibling(Node(element))) : nullptr;
}

ZelXmlNode* zelXmlPreviousSibling(ZelXmlNode* element)
{
    return element ? Handle(xmlPreviousElementSibling(Node(element))) : nullptr;
}

ZelXmlNode* zelXmlFindChild(ZelXmlNode* element, const char* tag)
{
    for (ZelXmlNode* child = zelXmlFirstChild(element); child; child = zelXmlNextSibling(child))
        if (zelXmlTag(child).CompareNoCase(tag) == 0)
            return child;
    return nullptr;
}

CZelString zelXmlTag(const ZelXmlNode* element)
{
    return element ? QualifiedName(Node(element)->name, Node(element)->ns) : CZelString();
}

bool zelXmlHasDescendant(ZelXmlNode* element, const char* tag)
{
    if (!element || !tag)
        return false;
    bool any = strcmp(tag, "*") == 0;
    std::vector<xmlNodePtr> pending;
    for (xmlNodePtr child = xmlFirstElementChild(Node(element)); child; child = xmlNextElementSibling(child))
        pending.push_back(child);
    while (!pending.empty()) {
        xmlNodePtr node = pending.back();
        pending.pop_back();
        if (any || QualifiedName(node->name, node->ns) == tag)
            return true;
        for (xmlNodePtr child = xmlFirstElementChild(node); child; child = xmlNextElementSibling(child))
            pending.push_back(child);
    }
    return false;
}

ZelXmlNode* zelXmlAppendElement(ZelXmlDocument* document, ZelXmlNode* parent, const char* tag)
{
    if (!document || !parent || !zelXmlIsName(tag))
        return nullptr;
    const size_t added = 2 * strlen(tag) + kElementOverhead + 2 * Depth(Node(parent));
    if (document->bytes + added > kMaxWrittenBytes)
        return nullptr;
    document->bytes += added;
    xmlNodePtr node = xmlNewDocNode(document->doc, nullptr, Xml(tag), nullptr);
    if (!node)
        return nullptr;
    return Handle(xmlAddChild(Node(parent), node));
}

bool zelXmlDetach(ZelXmlDocument* document, ZelXmlNode* element)
{
    if (!document || !zelXmlParent(element))
        return false;
    document->detached.push_back(Node(element));
    xmlUnlinkNode(Node(element));
    return true;
}

namespace {

xmlAttrPtr FindAttribute(const xmlNode* element, const char* name)
{
    if (!element || !name)
        return nullptr;
    for (xmlAttrPtr attr = element->properties; attr; attr = attr->next)
        if (QualifiedName(attr->name, attr->ns) == name)
            return attr;
    return nullptr;
}

} // namespace

int zelXmlAttributeCount(const ZelXmlNode* element)
{
    int count = 0;
    for (xmlAttrPtr attr = element ? Node(element)->properties : nullptr; attr; attr = attr->next)
        ++count;
    return count;
}

bool zelXmlAttributeName(const ZelXmlNode* element, int index, CZelString& name)
{
    name.Empty();
    if (index < 0)
        return false;
    xmlAttrPtr attr = element ? Node(element)->properties : nullptr;
    for (; attr && index > 0; --index)
        attr = attr->next;
    if (!attr)
        return false;
    name = QualifiedName(attr->name, attr->ns);
    return true;
}

bool zelXmlGetAttribute(const ZelXmlNode* element, const char* name, CZelString& value)
{
    value.Empty();
    xmlAttrPtr attr = FindAttribute(Node(element), name);
    if (!attr)
        return false;
    XmlText text(xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(attr)));
    if (text)
        value = Text(text.get());
    return true;
}

bool zelXmlSetAttribute(ZelXmlDocument* document, ZelXmlNode* element, const char* name, const char* value)
{
    if (!document || !element || !zelXmlIsAttributeName(name) || !value || !zelXmlIsText(value))
        return false;
    // name="value" with a blank before it, or the old value it replaces.
    size_t removed = 0;
    size_t added = WrittenValueBytes(value);
    CZelString old;
    if (zelXmlGetAttribute(element, name, old))
        removed = WrittenValueBytes(old);
    else
        added += strlen(name) + 4;
    // A document loaded larger may still shrink.
    if (added > removed && document->bytes - removed + added > kMaxWrittenBytes)
        return false;
    // The value is stored as plain text; the writer escapes it.
    if (!xmlSetNsProp(Node(element), nullptr, Xml(name), Xml(value)))
        return false;
    document->bytes = document->bytes - removed + added;
    return true;
}

size_t zelXmlMaxWrittenBytes()
{
    return kMaxWrittenBytes;
}

size_t zelXmlWrittenBytes(const ZelXmlDocument* document)
{
    return document ? document->bytes : 0;
}

size_t zelXmlWrittenValueBytes(const char* value)
{
    return value ? WrittenValueBytes(value) : 0;
}

bool zelXmlRemoveAttribute(ZelXmlNode* element, const char* name)
{
    xmlAttrPtr attr = FindAttribute(Node(element), name);
    return attr && xmlRemoveProp(attr) == 0;
}

bool zelXmlIsText(const char* text)
{
    if (!text)
        return false;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        unsigned char b = *p;
        if (b < 0x80) {
            if (b < 0x20 && b != '\t' && b != '\n' && b != '\r')
                return false;
            ++p;
            continue;
        }
        int extra;
        unsigned int code;
        unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
        if (b >= 0xC2 && b <= 0xDF) {
            extra = 1;
            code = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2;
            code = b & 0x0F;
            if (b == 0xE0)
                low = 0xA0;  // overlong
            if (b == 0xED)
                high = 0x9F;  // surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3;
            code = b & 0x07;
            if (b == 0xF0)
                low = 0x90;  // overlong
            if (b == 0xF4)
                high = 0x8F;  // above U+10FFFF
        } else
            return false;
        ++p;
        for (int i = 0; i < extra; ++i, ++p) {
            unsigned char lo = i == 0 ? low : 0x80, hi = i == 0 ? high : 0xBF;
            if (*p < lo || *p > hi)
                return false;
            code = (code << 6) | (*p & 0x3F);
        }
        if (code == 0xFFFE || code == 0xFFFF)
            return false;
    }
    return true;
}

bool zelXmlIsName(const char* name)
{
    // The parser reads no longer name back (a load never reads huge documents).
    return name && *name && strlen(name) <= XML_MAX_NAME_LENGTH && zelXmlIsText(name) &&
           xmlValidateNCName(Xml(name), 0) == 0;
}

bool zelXmlIsAttributeName(const char* name)
{
    // The parser takes "xmlns" and "xmlns:..." for namespace declarations,
    // not attributes, and the namespaces recommendation reserves every name
    // that begins with "xmlns".
    return zelXmlIsName(name) && strncmp(name, "xmlns", 5) != 0;
}
