/*
 * A message owns its reply signal, made only when a reply is asked for and deleted with it;
 * without one, Wait and Signal do nothing.
 */
#include "threads/zelmsg.h"

CZelMsg::CZelMsg(unsigned long id_, unsigned long wParam_, unsigned long lParam_, bool reply_)
    : id(id_), wParam(wParam_), lParam(lParam_), reply(reply_ ? new CZelSignal : nullptr)
{
}

CZelMsg::~CZelMsg()
{
    delete reply;
}

void CZelMsg::Wait()
{
    if (reply)
        reply->Wait();
}

void CZelMsg::Signal()
{
    if (reply)
        reply->Signal();
}
