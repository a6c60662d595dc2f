// The message record queue's header stands alone: nothing is included
// before it. The queue is used through the library's exported class.
#include <zeltts/msgqueue.h>

int main()
{
    MSGQueue queue;
    tagMSG msg = {{1, 2, 3, 4, 5, 6, 7}};
    if (!queue.AddMSG(msg) || !queue.InsertMSG(0, msg) || queue.GetNumMSG() != 2)
        return 1;
    msg.dwWords[6] = 70;
    if (!queue.SetMSG(1, msg) || queue.GetMSG(1)->dwWords[6] != 70 || queue.GetMSG(2) != nullptr)
        return 2;
    return queue.RemoveMSG(0) && queue.GetNumMSG() == 1 ? 0 : 3;
}
