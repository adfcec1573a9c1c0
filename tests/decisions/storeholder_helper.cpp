// Another process's hold on a store folder, for the decision tests: takes
// the folder's store lock as a commit does, says "held", stops itself
// (SIGSTOP) and, once continued, writes FROM's bytes over TO (as a commit
// writes the decisions it made) before it lets the lock go and ends.
//
//   pq_decisions_store_holder FOLDER [FROM TO]
#include <csignal>
#include <iostream>

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include "storage/stores/storefolderlock.h"

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 4) {
        std::cerr << "usage: pq_decisions_store_holder FOLDER [FROM TO]\n";
        return 2;
    }
    QCoreApplication app(argc, argv);
    const auto hold = pq::storage::StoreFolderLock::acquire(QString::fromLocal8Bit(argv[1]));
    std::cout << (hold.failure() ? "not held" : "held") << std::endl;
    ::raise(SIGSTOP);
    if (argc == 4) {
        QFile from(QString::fromLocal8Bit(argv[2]));
        QSaveFile to(QString::fromLocal8Bit(argv[3]));
        if (!from.open(QIODevice::ReadOnly) || !to.open(QIODevice::WriteOnly) || to.write(from.readAll()) < 0
            || !to.commit()) {
            std::cerr << "could not write " << argv[3] << "\n";
            return 3;
        }
    }
    return 0;
}
