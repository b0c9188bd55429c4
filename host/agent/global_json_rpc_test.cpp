#include "host/agent/global_json_rpc.h"

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/agent/host_manager.h"
#include "testing/log_capture.h"

namespace {

using json_spirit::Object;
using json_spirit::Value;

class Global_JSON_RPC : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const char* m : {"test.query", "test.fail", "test.throw", "test.array"}) {
      unregister_global_json_rpc(m);
    }
  }
  testing_support::Log_Capture log;
};

TEST_F(Global_JSON_RPC, CallsARegisteredMethod) {
  register_global_json_rpc("test.query", [](const Value& params, Value& result) {
    Object o;
    o["echo"] = params;
    result = o;
    return true;
  });
  Value result;
  ASSERT_TRUE(global_json_rpc("test.query", Object{{"uuid", "u-1"}}, 1, &result,
                              json_spirit::obj_type, -1));
  EXPECT_EQ(result.get_obj().at("echo").get_obj().at("uuid"), Value("u-1"));
}

TEST_F(Global_JSON_RPC, FailsForUnknownFailingThrowingOrMistypedMethods) {
  register_global_json_rpc("test.fail", [](const Value&, Value&) { return false; });
  register_global_json_rpc("test.throw",
                           [](const Value&, Value&) -> bool { throw std::runtime_error("boom"); });
  register_global_json_rpc("test.array", [](const Value&, Value& r) {
    r = json_spirit::Array();
    return true;
  });
  Value result(5);
  for (const char* method : {"test.none", "test.fail", "test.throw", "test.array"}) {
    EXPECT_FALSE(global_json_rpc(method, Value(), 1, &result, json_spirit::obj_type, -1)) << method;
  }
  EXPECT_EQ(result, Value(5));
  EXPECT_TRUE(log.has("Host method 'test.none' is not served.\n"));
  EXPECT_TRUE(log.has("Host method 'test.throw' failed, exception: boom.\n"));
  EXPECT_TRUE(log.has("Host method 'test.array' answered array, expected object.\n"));
}

TEST_F(Global_JSON_RPC, SafeToCallWhileMethodsAreRegistered) {
  register_global_json_rpc("test.query", [](const Value&, Value& r) {
    r = Object();
    return true;
  });
  std::atomic<int> ok{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        Value r;
        ok += global_json_rpc("test.query", Value(), 1, &r, json_spirit::obj_type, -1);
      }
    });
  }
  for (int i = 0; i < 200; ++i)
    register_global_json_rpc("test.fail", [](auto&, auto&) { return false; });
  for (auto& t : threads)
    t.join();
  EXPECT_EQ(ok.load(), 800);
}

TEST(Host_Manager, KeepsTheKeyTheProgramSets) {
  Host_Manager::instance()->rsa_prvkey(secure_string("-----BEGIN PRIVATE KEY-----"));
  EXPECT_EQ(Host_Manager::instance()->rsa_prvkey(), "-----BEGIN PRIVATE KEY-----");
  Host_Manager::instance()->rsa_prvkey(secure_string());
}

}  // namespace
