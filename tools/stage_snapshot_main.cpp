// stage_snapshot <out.png>: builds a small stage (gradient, alpha, a card turned 45 degrees,
// a shadowed ball moved by a timer), advances the manual clock and writes a PNG snapshot.
#include <cstdio>

#include "rt/core/Runtime.h"
#include "rt/core/Timer.h"
#include "rt/display/Shape.h"
#include "rt/display/Stage.h"

// Lays out shapes on a 640 by 400 stage back to front, runs the clock by hand and saves what the
// stage shows at that moment. The addChild calls set the stacking, so the sky must come first.
// Both listeners must be attached before the clock advances, and they capture shapes by reference,
// so those locals have to outlive that call.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: stage_snapshot <out.png>\n");
    return 2;
  }
  rt::RuntimeOptions options;
  options.stageWidth = 640;
  options.stageHeight = 400;
  rt::Runtime runtime(options);
  rt::Stage& stage = runtime.stage();
  stage.setColor(0xF4F1EA);

  auto sky = rt::make<rt::Shape>();
  rt::Matrix m;
  m.createGradientBox(640, 400, M_PI / 2);
  sky->graphics().beginGradientFill(rt::GradientType::Linear, {0x2B5DA8, 0xF4F1EA}, {1, 1}, {0, 255}, m);
  sky->graphics().drawRect(0, 0, 640, 400);
  stage.addChild(sky);

  auto sun = rt::make<rt::Shape>();
  rt::Matrix r;
  // The offset of -60 centres the gradient box on the shape's own origin, where the circle of
  // radius 60 is drawn.
  r.createGradientBox(120, 120, 0, -60, -60);
  sun->graphics().beginGradientFill(rt::GradientType::Radial, {0xFFF4B0, 0xFFB030}, {1, 0.2}, {0, 255}, r, rt::SpreadMethod::Pad, 0.3);
  sun->graphics().drawCircle(0, 0, 60);
  sun->setPosition(520, 90);
  stage.addChild(sun);

  auto glass = rt::make<rt::Sprite>();
  glass->graphics().lineStyle(3, 0xFFFFFF, 1, false, rt::LineScaleMode::Normal, rt::CapsStyle::Round, rt::JointStyle::Round);
  // The fill is opaque and the whole sprite gets the alpha, so outline and fill fade together.
  glass->graphics().beginFill(0xFFFFFF, 1);
  glass->graphics().drawRoundRect(0, 0, 200, 120, 24);
  glass->setPosition(40, 40);
  glass->setAlpha(0.45);
  stage.addChild(glass);

  auto card = rt::make<rt::Sprite>();
  card->graphics().lineStyle(4, 0x1C3A66);
  card->graphics().beginFill(0xD94F3D);
  // Drawn from -70 to 70 and -95 to 95, so that the turn goes about the card's middle.
  card->graphics().drawRoundRect(-70, -95, 140, 190, 18);
  card->graphics().endFill();
  card->graphics().beginFill(0xFFFFFF);
  card->graphics().drawCircle(0, 0, 36);
  card->setPosition(330, 220);
  card->setRotationY(45);
  card->setFilters({rt::BitmapFilter::dropShadow(6, 45, 0x000000, 0.5, 8, 8)});
  stage.addChild(card);

  auto ball = rt::make<rt::Shape>();
  ball->graphics().beginFill(0x2E9E5B);
  ball->graphics().drawCircle(0, 0, 24);
  ball->setPosition(80, 330);
  ball->setFilters({rt::BitmapFilter::dropShadow(5, 60, 0x000000, 0.6, 6, 6)});
  stage.addChild(ball);

  // A timer moves the ball; frames turn the sun's halo.
  rt::Timer timer(50, 10);
  auto moving = timer.addEventListener(rt::TimerEvent::TIMER, [&](rt::Event&) { ball->setX(ball->x() + 30); });
  timer.start();
  auto turning = stage.addEventListener(rt::Event::ENTER_FRAME, [&](rt::Event&) { sun->setRotation(sun->rotation() + 3); });
  // Ten ticks of 50 ms fit into 600 ms, so the ball ends at 80 + 10 x 30 = 380.
  runtime.advance(600);

  if (!stage.writePng(argv[1])) return 1;
  std::printf("wrote %s (%dx%d, frame %llu, ball at x=%.0f)\n", argv[1], stage.stageWidth(), stage.stageHeight(),
              static_cast<unsigned long long>(runtime.frameCount()), ball->x());
  return 0;
}
