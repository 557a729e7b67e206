#include "ChildProcess.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

std::string NameOf(const std::string& entry) {
  std::string name = entry.substr(0, entry.find('=', 1));
  std::transform(name.begin(), name.end(), name.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
  return name;
}

// This process's environment with `overrides` put in; names compare
// without case, as Windows does.
std::string EnvironmentBlock(const std::vector<std::string>& overrides) {
  std::vector<std::string> entries;
  char* current = GetEnvironmentStringsA();
  for (const char* p = current; *p != '\0'; p += std::strlen(p) + 1) {
    const std::string entry(p);
    const bool replaced = std::any_of(overrides.begin(), overrides.end(),
                                      [&](const std::string& o) { return NameOf(o) == NameOf(entry); });
    if (!replaced) {
      entries.push_back(entry);
    }
  }
  FreeEnvironmentStringsA(current);
  entries.insert(entries.end(), overrides.begin(), overrides.end());
  std::string block;
  for (const std::string& entry : entries) {
    block += entry;
    block += '\0';
  }
  block += '\0';
  return block;
}

struct Pipe {
  HANDLE Read = nullptr;
  HANDLE Write = nullptr;
};

// Only the child's end is inherited.
Pipe MakePipe(bool childReads) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Pipe pipe;
  if (CreatePipe(&pipe.Read, &pipe.Write, &inherit, 0) == FALSE) {
    throw std::runtime_error("CreatePipe failed");
  }
  SetHandleInformation(childReads ? pipe.Write : pipe.Read, HANDLE_FLAG_INHERIT, 0);
  return pipe;
}

void CloseIfOpen(HANDLE& handle) {
  if (handle != nullptr) {
    CloseHandle(handle);
    handle = nullptr;
  }
}

}  // namespace

ChildRun RunChild(const std::string& program, const std::vector<InputStep>& steps, const ChildOptions& options) {
  Pipe input = MakePipe(true);
  Pipe output = MakePipe(false);
  Pipe errors = MakePipe(false);

  // A job holds the child and the interpreters it starts, so a time-out
  // ends them all and nothing keeps the output pipe open.
  HANDLE job = CreateJobObjectA(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof(limits));

  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input.Read;
  startup.hStdOutput = output.Write;
  startup.hStdError = errors.Write;
  PROCESS_INFORMATION process{};
  std::string commandLine = "\"" + program + "\"";
  for (const std::string& argument : options.Arguments) {
    commandLine += " " + argument;
  }
  std::string environment = EnvironmentBlock(options.Environment);
  if (CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, environment.data(), nullptr,
                     &startup, &process) == FALSE) {
    throw std::runtime_error("cannot start " + program + ": error " + std::to_string(GetLastError()));
  }
  AssignProcessToJobObject(job, process.hProcess);
  ResumeThread(process.hThread);
  CloseHandle(process.hThread);
  CloseIfOpen(input.Read);
  CloseIfOpen(output.Write);
  CloseIfOpen(errors.Write);

  ChildRun run;
  std::mutex lock;
  std::condition_variable changed;
  bool outputEnded = false;

  std::thread reader([&] {
    char buffer[4096];
    DWORD count = 0;
    for (;;) {
      {
        std::lock_guard<std::mutex> guard(lock);
        if (run.Output.size() >= options.OutputLimit) {
          break;
        }
      }
      if (ReadFile(output.Read, buffer, sizeof(buffer), &count, nullptr) == FALSE || count == 0) {
        break;
      }
      std::lock_guard<std::mutex> guard(lock);
      run.Output.append(buffer, count);
      changed.notify_all();
    }
    CloseIfOpen(output.Read);
    std::lock_guard<std::mutex> guard(lock);
    outputEnded = true;
    changed.notify_all();
  });

  // Standard error is small: it is read apart, to its end.
  std::thread errorReader([&] {
    char buffer[4096];
    DWORD count = 0;
    while (ReadFile(errors.Read, buffer, sizeof(buffer), &count, nullptr) != FALSE && count != 0) {
      run.Errors.append(buffer, count);
    }
    CloseIfOpen(errors.Read);
  });

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.TimeLimitSeconds);
  std::thread watchdog([&] {
    if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(options.TimeLimitSeconds) * 1000) != WAIT_OBJECT_0) {
      run.TimedOut = true;
    }
    // Whatever the child left running (a pause that waits) goes too.
    TerminateJobObject(job, 1);
  });

  std::size_t searchFrom = 0;
  for (const InputStep& step : steps) {
    if (!step.WaitFor.empty()) {
      std::unique_lock<std::mutex> guard(lock);
      // Past the time limit too: a child still running then is ended by
      // the watchdog, which ends its output, rather than let go by the end
      // of its input at the same moment.
      changed.wait_until(guard, deadline + std::chrono::seconds(2), [&] {
        const std::size_t found = run.Output.find(step.WaitFor, searchFrom);
        if (found != std::string::npos) {
          searchFrom = found + step.WaitFor.size();
          return true;
        }
        return outputEnded;
      });
    }
    DWORD written = 0;
    // A child that has ended or stopped reading refuses the rest.
    if (!step.Write.empty() &&
        WriteFile(input.Write, step.Write.data(), static_cast<DWORD>(step.Write.size()), &written, nullptr) == FALSE) {
      break;
    }
  }
  CloseIfOpen(input.Write);

  watchdog.join();
  reader.join();
  errorReader.join();
  DWORD exitCode = 0;
  GetExitCodeProcess(process.hProcess, &exitCode);
  run.ExitCode = exitCode;
  CloseHandle(process.hProcess);
  CloseHandle(job);
  return run;
}
