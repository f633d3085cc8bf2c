#pragma once

#include <functional>
#include <memory>

/// A serial queue: operations run one at a time on a worker thread, in the order added.
class OperationQueue {
public:
    OperationQueue();
    ~OperationQueue(); // finishes queued operations, then joins the worker
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    void addOperation(std::function<void()> operation);
    /// Blocks until every operation added so far has run.
    void waitUntilAllOperationsAreFinished();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
