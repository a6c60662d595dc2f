#ifndef ZEL_TEXT_LIST_H
#define ZEL_TEXT_LIST_H

// CListText: an instance's queue of input texts and their chunks. It runs
// the preprocessor chain over each new text, picks the voice of every
// chunk and hands the language step the next chunk to work on.
//
// The queue owns its texts. It takes no lock: one thread at a time uses it
// (the engine thread, or the application's thread in pull reading).

#include <cstdint>
#include <memory>

#include "strings/zellist.h"
#include "logging/zellog.h"
#include "text/text_pieces.h"

class CEnumerator;
class CSpeechFontInfo;
class CText;

class CListText : public CZelListPointer {
public:
    CListText();
    ~CListText();

    // Makes the queue's log a slave of master's, tagged "CListText".
    void AttachLog(CLogQVTDyn* master);

    // Gives t the next serial number and appends it; false for null.
    bool AddTail(CText* t);
    // Deletes every text, completing any completion still held, and starts
    // the serial numbers again at 0.
    void RemoveAll();

    // Preprocesses the first new text with the preprocessors (CTextPrepro*)
    // of prepros, in order, cuts chunks too long for a language module into
    // pieces (text_pieces.h), then chooses the voice of each of its chunks,
    // starting from voice (the main voice's record); a chunk that asks for
    // a voice is looked up in catalogue, and the voice found stays for the
    // rest of the text. False when no new text waits.
    bool PreProcessText(CZelListPointer* prepros, CSpeechFontInfo* voice, CEnumerator* catalogue);

    // The chunk the language step works on next: finished texts at the
    // head are dropped (completing what they hold); null when the head is
    // new or the queue is empty.
    CText* GetProcessedText();

    // A cursor over the queue: GetNext moves on, deleting the text it
    // leaves.
    bool GetNext(CText*& t);
    bool GetCurrent(CText*& t);

private:
    void RunPrepro(class CTextPrepro* prepro, list_item* first);
    void ChooseVoices(list_item* first, CSpeechFontInfo* voice, CEnumerator* catalogue);
    // Takes the text at position off the queue and deletes it.
    void DeleteAt(list_item* position);

    list_item* m_posCurrent;
    uint32_t m_dwCounter;
    std::unique_ptr<CLogQVTDyn> m_lpLog;
    CTextPieces m_pieces;
};

#endif
