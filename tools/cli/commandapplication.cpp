#include "tools/cli/commandapplication.h"

#include "platform/core/executors.h"

namespace pq::cli {

namespace {

// The application keeps referring to its arguments: they live as long as
// the process.
int commandArgumentCount = 1;
char commandProgramName[] = "pelloquintar-cli";
char* commandArguments[] = {commandProgramName, nullptr};

} // namespace

CommandApplication::CommandApplication()
    : QCoreApplication(commandArgumentCount, commandArguments)
{
}

CommandApplication::~CommandApplication()
{
    platform::finishWorkBeforeExit();
}

} // namespace pq::cli
