/*
 * Defaults for the optional naming and key-info operations: each changes nothing and returns
 * false, so a store overrides only what it supports.
 */
#include "config/zelkeyabstract.h"

bool CZelKeyAbstract::SetName(const CZelString&)
{
    return false;
}

bool CZelKeyAbstract::SetName(const CZelString&, const CZelString&)
{
    return false;
}

bool CZelKeyAbstract::SetKey(const CZelString&)
{
    return false;
}

bool CZelKeyAbstract::GetKeyInfo(unsigned int*, unsigned int*, unsigned int*, unsigned int*)
{
    return false;
}
