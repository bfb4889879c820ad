#include "platform/SystemService.h"

#include <windows.h>

#include <aclapi.h>
#include <wincrypt.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace orvane {

namespace {

// The message the Event Log shows for each of the service's lines: "%1",
// from the program's own message table.
constexpr DWORD LineMessage = 1;

std::wstring Wide(const std::string &text) {
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

std::string SystemText(DWORD error) {
  char text[512] = {};
  DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                             sizeof text, nullptr);
  while (n > 0 && (static_cast<unsigned char>(text[n - 1]) <= ' ' || text[n - 1] == '.'))
    --n;
  return n > 0 ? std::string(text, n) : "error " + std::to_string(error);
}

[[noreturn]] void Fail(const std::string &what, DWORD error = ::GetLastError()) {
  throw std::runtime_error(what + ": " + SystemText(error));
}

struct TCloseService {
  void operator()(SC_HANDLE handle) const { ::CloseServiceHandle(handle); }
};
using TServiceHandle = std::unique_ptr<std::remove_pointer_t<SC_HANDLE>, TCloseService>;

std::string ProgramPath() {
  char path[MAX_PATH] = {};
  const DWORD n = ::GetModuleFileNameA(nullptr, path, sizeof path);
  return std::string(path, n);
}

std::string EventSourceKey(const std::string &name) {
  return "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\" + name;
}

// The program is the message file of its lines in the system's log.
void RegisterEventSource(const std::string &name, const std::string &program) {
  HKEY key = nullptr;
  if (::RegCreateKeyExA(HKEY_LOCAL_MACHINE, EventSourceKey(name).c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
    Fail("cannot register " + name + " with the Event Log");
  const DWORD types = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;
  ::RegSetValueExA(key, "EventMessageFile", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE *>(program.c_str()),
                   static_cast<DWORD>(program.size() + 1));
  ::RegSetValueExA(key, "TypesSupported", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&types), sizeof types);
  ::RegCloseKey(key);
}

// The SID of a service's virtual account, NT SERVICE\<name>, as Windows
// makes it: S-1-5-80 and the SHA-1 of the name in capitals, in UTF-16, as five
// numbers. Computed rather than looked up: the name only resolves once the
// service exists, and a Windows in another language names its groups in it.
std::vector<BYTE> ServiceSid(const std::string &name) {
  std::wstring upper = Wide(name);
  ::CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
  HCRYPTPROV provider = 0;
  HCRYPTHASH hash = 0;
  DWORD digest[5] = {};
  DWORD size = sizeof digest;
  const bool hashed =
      ::CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT) &&
      ::CryptCreateHash(provider, CALG_SHA1, 0, 0, &hash) &&
      ::CryptHashData(hash, reinterpret_cast<const BYTE *>(upper.data()), static_cast<DWORD>(upper.size() * 2), 0) &&
      ::CryptGetHashParam(hash, HP_HASHVAL, reinterpret_cast<BYTE *>(digest), &size, 0);
  const DWORD error = ::GetLastError();
  if (hash)
    ::CryptDestroyHash(hash);
  if (provider)
    ::CryptReleaseContext(provider, 0);
  if (!hashed)
    Fail("cannot make the SID of NT SERVICE\\" + name, error);
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID sid = nullptr;
  if (!::AllocateAndInitializeSid(&nt, 6, SECURITY_SERVICE_ID_BASE_RID, digest[0], digest[1], digest[2], digest[3],
                                  digest[4], 0, 0, &sid))
    Fail("cannot make the SID of NT SERVICE\\" + name);
  std::vector<BYTE> bytes(static_cast<const BYTE *>(sid), static_cast<const BYTE *>(sid) + ::GetLengthSid(sid));
  ::FreeSid(sid);
  return bytes;
}

std::vector<BYTE> WellKnownSid(WELL_KNOWN_SID_TYPE type) {
  std::vector<BYTE> sid(SECURITY_MAX_SID_SIZE);
  DWORD size = static_cast<DWORD>(sid.size());
  if (!::CreateWellKnownSid(type, nullptr, sid.data(), &size))
    Fail("cannot name a group of this system");
  sid.resize(size);
  return sid;
}

// The service's own account may change its folder for readings and read the
// rest of its data folder; Administrators and the system keep full control.
// Nothing is inherited from above, where users may read.
void GuardDataFolder(const TServiceSetup &setup) {
  for (const std::string &folder : {setup.DataFolder, setup.WritableFolder})
    if (!::CreateDirectoryA(folder.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
      // Its parent, the maker's folder, first.
      const std::string parent = folder.substr(0, folder.find_last_of('\\', folder.size() - 2));
      ::CreateDirectoryA(parent.c_str(), nullptr);
      if (!::CreateDirectoryA(folder.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
        Fail("cannot create " + folder);
    }
  std::vector<BYTE> admins = WellKnownSid(WinBuiltinAdministratorsSid), system = WellKnownSid(WinLocalSystemSid),
                    service = ServiceSid(setup.Name);
  const auto guard = [&](const std::string &folder, DWORD serviceRights) {
    EXPLICIT_ACCESS_A entries[3] = {};
    BYTE *sids[3] = {admins.data(), system.data(), service.data()};
    const DWORD grants[3] = {GENERIC_ALL, GENERIC_ALL, serviceRights};
    for (int i = 0; i < 3; ++i) {
      entries[i].grfAccessPermissions = grants[i];
      entries[i].grfAccessMode = SET_ACCESS;
      entries[i].grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
      entries[i].Trustee.TrusteeForm = TRUSTEE_IS_SID;
      entries[i].Trustee.ptstrName = reinterpret_cast<char *>(sids[i]);
    }
    PACL acl = nullptr;
    DWORD rc = ::SetEntriesInAclA(3, entries, nullptr, &acl);
    if (rc == ERROR_SUCCESS)
      rc = ::SetNamedSecurityInfoA(const_cast<char *>(folder.c_str()), SE_FILE_OBJECT,
                                   DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                   acl, nullptr);
    ::LocalFree(acl);
    if (rc != ERROR_SUCCESS)
      Fail("cannot let NT SERVICE\\" + setup.Name + " alone use " + folder, rc);
  };
  guard(setup.DataFolder, GENERIC_READ | GENERIC_EXECUTE);
  guard(setup.WritableFolder, GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | DELETE);
}

// The running service: the service manager calls ServiceMain with no context
// of ours, so this one pointer is where it finds it.
struct TRunning {
  std::string Name;
  const std::function<int(TServiceRequests &)> *Body = nullptr;
  SERVICE_STATUS_HANDLE Handle = nullptr;
  SERVICE_STATUS Status{};
  TServiceRequests Requests;
  int ExitStatus = 0;
};
TRunning *Running = nullptr;

void Report(DWORD state, DWORD waitHint = 0) {
  Running->Status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  Running->Status.dwCurrentState = state;
  Running->Status.dwControlsAccepted =
      state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN | SERVICE_ACCEPT_PARAMCHANGE : 0;
  Running->Status.dwWaitHint = waitHint;
  ++Running->Status.dwCheckPoint;
  ::SetServiceStatus(Running->Handle, &Running->Status);
}

DWORD WINAPI Control(DWORD control, DWORD, void *, void *) {
  switch (control) {
  case SERVICE_CONTROL_STOP:
  case SERVICE_CONTROL_SHUTDOWN:
    Report(SERVICE_STOP_PENDING, 5000);
    Running->Requests.Stop();
    return NO_ERROR;
  case SERVICE_CONTROL_PARAMCHANGE:
    Running->Requests.Reload();
    return NO_ERROR;
  case SERVICE_CONTROL_INTERROGATE:
    return NO_ERROR;
  default:
    return ERROR_CALL_NOT_IMPLEMENTED;
  }
}

void WINAPI ServiceMain(DWORD, char **) {
  Running->Handle = ::RegisterServiceCtrlHandlerExA(Running->Name.c_str(), Control, nullptr);
  if (!Running->Handle)
    return;
  Report(SERVICE_START_PENDING, 10000);
  Report(SERVICE_RUNNING);
  try {
    Running->ExitStatus = (*Running->Body)(Running->Requests);
  } catch (const std::exception &e) {
    TSystemLog(Running->Name).Write(TSystemLog::TType::Error, e.what());
    Running->ExitStatus = 1;
  }
  Running->Status.dwWin32ExitCode = Running->ExitStatus == 0 ? NO_ERROR : ERROR_SERVICE_SPECIFIC_ERROR;
  Running->Status.dwServiceSpecificExitCode = static_cast<DWORD>(Running->ExitStatus);
  Report(SERVICE_STOPPED);
}

} // namespace

void InstallService(const TServiceSetup &setup) {
  const TServiceHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE));
  if (!manager)
    Fail("cannot reach the service control manager (run this as an administrator)");
  const std::string program = ProgramPath();
  const std::string command = "\"" + program + "\" " + setup.Arguments;
  const std::string account = "NT SERVICE\\" + setup.Name;
  // A virtual account of its own: it needs no password, holds no rights of
  // the machine's, and is granted its data folder by name.
  TServiceHandle service(::CreateServiceA(manager.get(), setup.Name.c_str(), setup.DisplayName.c_str(),
                                          SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                                          SERVICE_ERROR_NORMAL, command.c_str(), nullptr, nullptr, nullptr,
                                          account.c_str(), nullptr));
  if (!service)
    Fail("cannot register the service " + setup.Name);
  SERVICE_DESCRIPTIONA description{const_cast<char *>(setup.Description.c_str())};
  ::ChangeServiceConfig2A(service.get(), SERVICE_CONFIG_DESCRIPTION, &description);
  // As systemd's Restart=on-failure with RestartSec=10.
  SC_ACTION restart[3] = {{SC_ACTION_RESTART, 10000}, {SC_ACTION_RESTART, 10000}, {SC_ACTION_RESTART, 10000}};
  SERVICE_FAILURE_ACTIONSA failures{86400, nullptr, nullptr, 3, restart};
  ::ChangeServiceConfig2A(service.get(), SERVICE_CONFIG_FAILURE_ACTIONS, &failures);
  SERVICE_SID_INFO sid{SERVICE_SID_TYPE_UNRESTRICTED};
  ::ChangeServiceConfig2A(service.get(), SERVICE_CONFIG_SERVICE_SID_INFO, &sid);
  RegisterEventSource(setup.Name, program);
  GuardDataFolder(setup);
}

void RemoveService(const std::string &name) {
  const TServiceHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager)
    Fail("cannot reach the service control manager (run this as an administrator)");
  const TServiceHandle service(::OpenServiceA(manager.get(), name.c_str(), SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
  if (!service) {
    if (::GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST)
      return; // nothing to take away
    Fail("cannot open the service " + name);
  }
  SERVICE_STATUS status{};
  if (::ControlService(service.get(), SERVICE_CONTROL_STOP, &status))
    for (int i = 0; i < 100 && ::QueryServiceStatus(service.get(), &status) && status.dwCurrentState != SERVICE_STOPPED; ++i)
      ::Sleep(100);
  if (!::DeleteService(service.get()) && ::GetLastError() != ERROR_SERVICE_MARKED_FOR_DELETE)
    Fail("cannot remove the service " + name);
  ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, EventSourceKey(name).c_str());
}

int RunAsService(const std::string &name, const std::function<int(TServiceRequests &)> &body) {
  TRunning running;
  running.Name = name;
  running.Body = &body;
  Running = &running;
  SERVICE_TABLE_ENTRYA table[] = {{const_cast<char *>(name.c_str()), ServiceMain}, {nullptr, nullptr}};
  // Returns once the service has stopped; ServiceMain runs on a thread of the manager's.
  if (!::StartServiceCtrlDispatcherA(table)) {
    const DWORD error = ::GetLastError();
    Running = nullptr;
    if (error == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT)
      throw std::runtime_error("--service is for the service control manager: run the logger by hand without it, "
                               "or start the service in Services");
    Fail("cannot run as the service " + name, error);
  }
  Running = nullptr;
  return running.ExitStatus;
}

TSystemLog::TSystemLog(const std::string &name) : Source(::RegisterEventSourceA(nullptr, name.c_str())) {}

TSystemLog::~TSystemLog() {
  if (Source)
    ::DeregisterEventSource(static_cast<HANDLE>(Source));
}

void TSystemLog::Write(TType type, const std::string &line) {
  if (!Source)
    return;
  const std::wstring text = Wide(line);
  const wchar_t *strings[] = {text.c_str()};
  const WORD eventType = type == TType::Error     ? EVENTLOG_ERROR_TYPE
                         : type == TType::Warning ? EVENTLOG_WARNING_TYPE
                                                  : EVENTLOG_INFORMATION_TYPE;
  ::ReportEventW(static_cast<HANDLE>(Source), eventType, 0, LineMessage, nullptr, 1, 0, strings, nullptr);
}

} // namespace orvane
