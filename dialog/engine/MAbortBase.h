#pragma once
// What the scan asks once per folder: show this path, and should the scan stop?
// No virtual destructor: the object is never deleted through this interface.
class MAbortBase
{
public:
    virtual void ReportFolder(const wchar_t* path) = 0;
    virtual bool IsAborted() = 0;

protected:
    ~MAbortBase() = default;
};
