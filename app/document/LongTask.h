#pragma once

// A long piece of work the user can cancel from the window that shows its progress.
class LongTask {
public:
    virtual ~LongTask() = default;
    virtual void abortLongTask() = 0;
};
